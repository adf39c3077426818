// Framework services beside their anchors in the same run: unzip of 2,000 files / 100 MB through
// ZipHelper beside libzip's own read loop into the same files and beside the unzip program; the
// Util AES-256-CBC and MD5 over 1 MB beside raw EVP calls; ByteBuffer writes and reads of
// 1,000,000 mixed values. A summary with the ratios follows the benchmarks.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/pool/alloc_count.h"
#include "engine/io/log.h"
#include "framework/helpers/byte_buffer.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/crypto.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util_convert.h"
#include "framework/zip/zip_helper.h"

namespace fs = std::filesystem;
using namespace framework;

namespace {

// Each benchmark here times one service or its plain anchor, and main() joins them afterwards by
// name. Registration hands the functions to Google Benchmark; RecordingReporter keeps the best
// time per name as the runs finish, and the summary looks the pairs up again to print ratios. The
// unzip runs share one archive and one output directory, and the cipher and digest runs share one
// block of data, so both sides of a ratio do the same work. A benchmark's name is therefore part
// of the summary: renaming one means changing its string in main() too.
constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 50'000;  // 2,000 x 50,000 = 100 MB
constexpr int kValues = 1'000'000;

// Owns a fresh temporary directory holding the source tree, the zip made from it and the output
// directory. The constructor does all the building, so its cost must stay out of the timed loops.
struct Archive {
  fs::path root, archive, dest;
  Archive() {
    // In memory where the system offers it, so that the runs compare the code rather than the
    // write-back of a disk that other work shares.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "fh_bench_zip_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so tmpl holds the real directory name only after this
    // call. Nothing can be measured without the directory, hence the abort.
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    archive = root / "files.zip";
    dest = root / "out";
    // Text-like content: words from a small vocabulary, about 3:1 under deflate.
    static const char* words[] = {"fish ", "net ", "coral ", "wave ", "gold ", "reef ", "tide ", "shell ",
                                  "pearl ", "storm ", "sail ", "deep ", "blue ", "crab ", "kelp ", "salt "};
    // A fixed seed gives the same file contents on every run, which keeps results comparable
    // between runs.
    std::mt19937 rng(7);
    for (int i = 0; i < kFiles; ++i) {
      // Spreads the files over 20 directories of 100 each: file 43 goes to src/d3/f43.txt.
      const fs::path p = root / "src" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".txt");
      fs::create_directories(p.parent_path());
      std::string s;
      // The longest word is 6 bytes, so the loop can end at most 5 bytes past kFileBytes; the 8
      // spare bytes avoid a regrowth at the end.
      s.reserve(kFileBytes + 8);
      while (s.size() < kFileBytes) s += words[rng() % 16];
      // Cuts the overshoot off so that each file has exactly kFileBytes, the figure the benchmarks
      // multiply by when they report bytes processed.
      s.resize(kFileBytes);
      std::ofstream(p, std::ios::binary) << s;
    }
    // The archive lies in root, beside src and not inside it, so it cannot take itself in.
    ZipHelper::ZipDirTree((root / "src").string(), archive.string(), "src/", 6);
  }
  ~Archive() { fs::remove_all(root); }
};

// Built on the first call, so a run filtered to other benchmarks does not pay for the 100 MB.
// Callers fetch it before their timed loop. As a function static it is destroyed at normal program
// exit, which removes the directory.
Archive& TheArchive() {
  static Archive a;
  return a;
}

void BM_UnzipZipHelper(benchmark::State& state) {
  Archive& a = TheArchive();
  for (auto _ : state) ZipHelper::UnZip(a.archive.string(), a.dest.string() + "/");
  // Counts unpacked bytes: 2,000 x 50,000 = 100,000,000 per pass.
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * int64_t{kFileBytes});
}
BENCHMARK(BM_UnzipZipHelper)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

// libzip's own loop: every entry read in 64 KB steps into its file, nothing else.
void BM_UnzipLibzipLoop(benchmark::State& state) {
  Archive& a = TheArchive();
  // One buffer serves all entries and passes, so the anchor does not allocate it again inside the
  // loop.
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    int err = 0;
    zip_t* z = zip_open(a.archive.c_str(), ZIP_RDONLY, &err);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const std::string name = zip_get_name(z, i, 0);
      const fs::path p = a.dest / name;
      fs::create_directories(p.parent_path());
      zip_file_t* f = zip_fopen_index(z, i, 0);
      FILE* out = std::fopen(p.c_str(), "wb");
      // zip_fread returns 0 at the end of an entry and -1 on an error; either one ends the loop.
      for (zip_int64_t got; (got = zip_fread(f, buf.data(), buf.size())) > 0;)
        std::fwrite(buf.data(), 1, static_cast<size_t>(got), out);
      std::fclose(out);
      zip_fclose(f);
    }
    // The archive was only read, so it is closed by discarding, with nothing to write back.
    zip_discard(z);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * int64_t{kFileBytes});
}
BENCHMARK(BM_UnzipLibzipLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

void BM_UnzipProgram(benchmark::State& state) {
  Archive& a = TheArchive();
  // The -o makes unzip overwrite without asking; without it the second pass would meet the files
  // of the first and stop at a prompt. The -q drops the line per entry.
  const std::string cmd = "unzip -qo '" + a.archive.string() + "' -d '" + a.dest.string() + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * int64_t{kFileBytes});
}
// Wall time is needed here because the work happens in a child process, which this process's own
// CPU time leaves out.
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();

// 1,048,576 pseudo-random bytes from a fixed seed, made once and shared, so that the Util and raw
// EVP runs see identical input.
const std::string& OneMegabyte() {
  static const std::string s = [] {
    std::string t(1 << 20, '\0');
    std::mt19937 rng(3);
    for (char& c : t) c = static_cast<char>(rng());
    return t;
  }();
  return s;
}

// 32 characters are the 256 bits AES-256 takes as a key, and the 16 of kIV are one AES block. The
// raw EVP call reads these lengths without checking them, so they must not get shorter.
const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kIV = "UtilIV0123456789";

void BM_AesUtil(benchmark::State& state) {
  const std::string& data = OneMegabyte();
  for (auto _ : state)
    benchmark::DoNotOptimize(crypto::AesCbcEncrypt(crypto::AsBytes(data), crypto::AsBytes(kKey),
                                                   crypto::AsBytes(kIV), crypto::Padding::Pkcs7));
  state.SetBytesProcessed(state.iterations() * int64_t{1 << 20});
}
BENCHMARK(BM_AesUtil)->Unit(benchmark::kMicrosecond);

void BM_AesRawEvp(benchmark::State& state) {
  const std::string& data = OneMegabyte();
  // Padding always adds 1 to 16 bytes. The data is an exact multiple of 16, so a whole extra block
  // is written: 1,048,576 bytes become 1,048,592.
  std::vector<unsigned char> out(data.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0, tail = 0;
    // Set up again on each pass, since the final call below ends the encryption. The context and
    // the output buffer are reused, so their allocation is not part of the anchor's time.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()),
                       reinterpret_cast<const unsigned char*>(kIV.data()));
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * int64_t{1 << 20});
}
BENCHMARK(BM_AesRawEvp)->Unit(benchmark::kMicrosecond);

// The whole script-facing call: the key shaping, the cipher and the Base64 text.
void BM_AesUtilText(benchmark::State& state) {
  // Util::AesEncrypt takes no IV argument, so the IV is put in place here, before the timed loop.
  CipherKeys::Current().utilIV = kIV;
  const std::string& data = OneMegabyte();
  for (auto _ : state) benchmark::DoNotOptimize(Util::AesEncrypt(data, kKey));
  state.SetBytesProcessed(state.iterations() * int64_t{1 << 20});
}
BENCHMARK(BM_AesUtilText)->Unit(benchmark::kMicrosecond);

void BM_Md5Util(benchmark::State& state) {
  const std::string& data = OneMegabyte();
  for (auto _ : state) benchmark::DoNotOptimize(Util::GetMd5(data));
  state.SetBytesProcessed(state.iterations() * int64_t{1 << 20});
}
BENCHMARK(BM_Md5Util)->Unit(benchmark::kMicrosecond);

void BM_Md5RawEvp(benchmark::State& state) {
  const std::string& data = OneMegabyte();
  for (auto _ : state) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    // Each call writes two digits and a terminator that the next call overwrites. MD5 gives 16
    // bytes, so the text is 32 digits with the last terminator at index 32.
    for (unsigned i = 0; i < len; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{1 << 20});
}
BENCHMARK(BM_Md5RawEvp)->Unit(benchmark::kMicrosecond);

// Mixed records: byte, short, int, long, float, double, in turn.
void WriteMixed(ByteBuffer& b) {
  for (int i = 0; i < kValues; ++i) {
    switch (i % 6) {
      // The casts wrap on purpose-sized types: i = 258 is stored as the byte 2, and i = 65,539 as
      // the short 3.
      case 0: b.WriteByte(static_cast<uint8_t>(i)); break;
      case 1: b.WriteShort(static_cast<uint16_t>(i)); break;
      case 2: b.WriteInt(i); break;
      // Widened before the shift, because large values of i shifted by 20 do not fit an int:
      // 999,999 << 20 is about 1.05e12.
      case 3: b.WriteLong(int64_t{i} << 20); break;
      case 4: b.WriteFloat(static_cast<float>(i) * 0.5f); break;
      default: b.WriteDouble(i * 0.25); break;
    }
  }
}

// Must read the types in exactly the order WriteMixed wrote them, so a change to one switch needs
// the same change in the other. The sum is returned to give the caller a result that depends on
// every read.
double ReadMixed(ByteBuffer& b) {
  double sum = 0;
  for (int i = 0; i < kValues; ++i) {
    switch (i % 6) {
      case 0: sum += b.ReadByte(); break;
      case 1: sum += b.ReadShort(); break;
      case 2: sum += b.ReadInt(); break;
      case 3: sum += static_cast<double>(b.ReadLong()); break;
      case 4: sum += b.ReadFloat(); break;
      default: sum += b.ReadDouble(); break;
    }
  }
  return sum;
}

void BM_ByteBufferWrite(benchmark::State& state) {
  uint64_t allocs = 0;
  for (auto _ : state) {
    // A new buffer on each pass makes its growth part of the measurement. The count starts after
    // construction, so only allocations made while writing are included.
    ByteBuffer b;
    const uint64_t before = bench::AllocationCount();
    WriteMixed(b);
    allocs += bench::AllocationCount() - before;
    benchmark::DoNotOptimize(b);
  }
  // The rate is values per second and kInvert turns it into seconds per value, despite the
  // counter's name; main() multiplies by 1e9. For example, 1,000,000 values in 5 ms give 5e-9,
  // printed as 5 ns.
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(kValues) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ByteBufferWrite)->Unit(benchmark::kMillisecond);

void BM_ByteBufferRead(benchmark::State& state) {
  ByteBuffer w;
  WriteMixed(w);
  ByteBuffer r(w.ToBytes());
  const std::vector<uint8_t> bytes = w.ToBytes();
  uint64_t allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Reading moves through the buffer, so each pass gets a fresh reader, built while the clock is
    // stopped.
    ByteBuffer reader(bytes);
    state.ResumeTiming();
    const uint64_t before = bench::AllocationCount();
    benchmark::DoNotOptimize(ReadMixed(reader));
    allocs += bench::AllocationCount() - before;
  }
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(kValues) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ByteBufferRead)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds, cpu_seconds;
  std::map<std::string, std::map<std::string, double>> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Repetitions also produce aggregate rows such as mean and median; only real runs may enter
      // the minimum. The check on iterations protects the divisions below.
      if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      // The best of the repetitions: the disk and the machine's other work only ever add time.
      const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
      // The first run of a name inserts its time and later ones lower it: 900, 850 and 870 ms
      // leave 850.
      auto [it, fresh] = seconds.emplace(r.benchmark_name(), t);
      if (!fresh) it->second = std::min(it->second, t);
      const double c = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      auto [ci, cfresh] = cpu_seconds.emplace(r.benchmark_name(), c);
      if (!cfresh) ci->second = std::min(ci->second, c);
      // Counters are not minimised; the last run of a name wins.
      for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Reported names carry suffixes for settings such as fixed iterations and real time, so the
// summary searches by prefix. The map is sorted and a shorter name comes first, so "BM_AesUtil" is
// found before "BM_AesUtilText". With no match the prefix itself comes back, and the lookup that
// follows yields 0.
std::string Key(const std::map<std::string, double>& s, const std::string& prefix) {
  for (const auto& [k, v] : s)
    if (k.rfind(prefix, 0) == 0) return k;
  return prefix;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::Log::SetStderrEnabled(false);  // UnZip writes one line per entry
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& s = reporter.seconds;
  auto t = [&](const char* name) { return s[Key(s, name)]; };
  std::printf("\nsummary\n");
  auto ratio = [&](const char* what, const char* mine, const char* anchor, double target) {
    // A benchmark that did not run, for example because of a filter, has time 0 here, and its line
    // is left out.
    const double a = t(anchor), m = t(mine);
    if (a <= 0 || m <= 0) return;
    const double r = m / a;
    // A target of 0 means the ratio is printed for information, with no limit to miss.
    if (target > 0)
      std::printf("%s: %.3f ms beside %.3f ms: ratio %.3f (target <= %.1f)%s\n", what, m * 1e3, a * 1e3, r, target,
                  r <= target ? "" : "  MISSED");
    else
      std::printf("%s: %.3f ms beside %.3f ms: ratio %.3f\n", what, m * 1e3, a * 1e3, r);
  };
  ratio("unzip 2,000 files / 100 MB, ZipHelper vs libzip read loop", "BM_UnzipZipHelper", "BM_UnzipLibzipLoop", 1.2);
  {
    // On a shared disk the wall time is mostly write-back; the CPU time of this process is the
    // work the two loops themselves do.
    auto& c = reporter.cpu_seconds;
    const double m = c[Key(c, "BM_UnzipZipHelper")], a = c[Key(c, "BM_UnzipLibzipLoop")];
    if (m > 0 && a > 0)
      std::printf("unzip 2,000 files / 100 MB, CPU time, ZipHelper vs libzip read loop: %.1f ms beside %.1f ms: "
                  "ratio %.3f (target <= 1.2)%s\n",
                  m * 1e3, a * 1e3, m / a, m / a <= 1.2 ? "" : "  MISSED");
  }
  ratio("unzip 2,000 files / 100 MB, ZipHelper vs the unzip program", "BM_UnzipZipHelper", "BM_UnzipProgram", 0);
  ratio("AES-256-CBC 1 MB, Util cipher vs raw EVP", "BM_AesUtil", "BM_AesRawEvp", 1.1);
  ratio("AES-256-CBC 1 MB, Util.AesEncrypt with Base64 vs raw EVP", "BM_AesUtilText", "BM_AesRawEvp", 0);
  ratio("MD5 1 MB, Util.GetMd5 vs raw EVP", "BM_Md5Util", "BM_Md5RawEvp", 1.1);
  for (const char* name : {"BM_ByteBufferWrite", "BM_ByteBufferRead"}) {
    // Uses the key found in the times, since both maps are filled under the same names.
    auto& c = reporter.counters[Key(s, name)];
    std::printf("%s of 1,000,000 mixed values: %.2f ns per value, %.0f allocations per pass%s\n",
                name + 3, c["ns_per_value"] * 1e9, c["allocs"],
                std::string(name) == "BM_ByteBufferWrite" ? " (the growing buffer's doublings)" : " (target 0)");
  }
  return 0;
}
