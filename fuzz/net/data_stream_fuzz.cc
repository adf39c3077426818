// Operation sequences on a byte stream: each input byte picks a read or write (and the input
// gives the arguments). Only the documented errors may escape.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "net/data_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Bit 0 of the first byte chooses a stream over given bytes or an empty one. The second byte is
  // the wanted seed length, cut to what the input has left.
  const bool fixed = data[0] & 1;
  const size_t init = data[1];
  std::vector<uint8_t> seed(data + 2, data + 2 + std::min(init, size - 2));
  net::DataStream s = fixed ? net::DataStream(std::span<const uint8_t>(seed)) : net::DataStream();
  // Operations start after the seed even when the empty stream ignores it. With 10 input bytes and
  // a seed length of 200, the seed takes 8 bytes, i becomes 10 and no operation runs.
  size_t i = 2 + seed.size();
  // Arguments come from the same bytes as the operations and read as 0 once the input is used up,
  // so a final operation without arguments still runs.
  auto arg = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = data[i++];
    // The try block is inside the loop, so after an error the next operation works on the stream
    // in whatever state the failed one left it.
    try {
      switch (op % 24) {
        case 0: s.SetBigEndian(arg() & 1); break;
        // The cast to a signed byte gives offsets from -128 to 127, which lets a seek aim before
        // its origin.
        case 1: s.Seek(static_cast<int8_t>(arg()), static_cast<net::DataStream::SeekOrigin>(arg() % 3)); break;
        case 2: s.WriteByte(arg()); break;
        case 3: s.WriteInt16(arg()); break;
        case 4: s.WriteSInt32(arg()); break;
        case 5: s.WriteLong(static_cast<int64_t>(arg()) << 40); break;
        case 6: s.WriteDouble(arg() / 3.0); break;
        case 7: s.WriteString8(std::string(arg(), 'x')); break;
        // Lengths go up to 255 * 300 = 76500, past the 65535 that a 16-bit length can express.
        case 8: s.WriteString16(std::string(arg() * 300u, 'y')); break;
        case 9: (void)s.ReadByte(); break;
        case 10: (void)s.ReadSInt16(); break;
        case 11: (void)s.ReadUInt32(); break;
        case 12: (void)s.ReadLong(); break;
        case 13: (void)s.ReadSInt64(); break;
        case 14: (void)s.ReadFloat(); break;
        case 15: (void)s.ReadDouble(); break;
        case 16: (void)s.ReadString8(); break;
        case 17: (void)s.ReadString16(); break;
        case 18: (void)s.ReadStringByLength(static_cast<int8_t>(arg()), arg() & 1); break;
        case 19: s.SetPosition(arg()); break;
        case 20: (void)s.ToByteArray(); break;
        case 21: {
          uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
          // Both numbers run from 0 to 9 over an array of 8, so ranges that do not fit are tried
          // too.
          s.WriteRaw(std::span<const uint8_t>(raw), arg() % 10, arg() % 10);
          break;
        }
        case 22: (void)s.ReadUInt64(); break;
        default: s.WriteFloat(arg()); break;
      }
    } catch (const net::EndOfStreamError&) {
    } catch (const std::out_of_range&) {
    } catch (const std::length_error&) {
    } catch (const std::runtime_error&) {
    }
    // Stops once the stream passes 4 MiB, which bounds memory when many long strings are written.
    if (s.Length() > (1 << 22)) return 0;
  }
  return 0;
}
