// Enciphered files and preferences, Base64, messages with their own key, ByteBuffer records and
// property texts from outside: each gives a result or a clear error, never a crash.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "framework/helpers/byte_buffer.h"
#include "framework/helpers/properties.h"
#include "framework/util/crypto.h"
#include "framework/util/encryption.h"
#include "framework/util/xxtea.h"

using namespace framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte only selects the parser, so a one-byte input gives that parser an empty span.
  const std::span<const uint8_t> in(data + 1, size - 1);
  const std::string text = crypto::AsText(in);
  try {
    // The remainder picks one of six parsers: 8 % 6 is 2, which splits a message and decrypts it
    // with its own key.
    switch (data[0] % 6) {
      case 0: XXTEA::Decrypt(in, crypto::AsBytes("fuzz-key-0123456")); break;
      case 1: crypto::Base64Decode(text); break;
      case 2: {
        // Both halves come from the input, so the key is as arbitrary as the text it is applied
        // to.
        auto [key, rest] = Encryption::SplitMessage(text);
        Encryption::DoDecryption(key, rest);
        break;
      }
      case 3:
        // Key and initialization vector are fixed, which leaves the ciphertext and its padding as
        // the parts that vary.
        crypto::AesCbcDecrypt(in, crypto::AsBytes("0123456789abcdef0123456789abcdef"),
                              crypto::AsBytes("0123456789abcdef"), crypto::Padding::Pkcs7);
        break;
      case 4: {
        ByteBuffer b(std::vector<uint8_t>(in.begin(), in.end()));
        // The buffer's own bytes also choose which reads are made on it, one per input byte.
        // Adding the index makes a run of equal bytes select different reads: a byte of 3 reads a
        // long at index 0 but a single byte at index 5, as (3 + 5) % 8 is 0. The try block
        // surrounds the loop, so the first error ends the sequence.
        for (size_t i = 0; i < in.size(); ++i) {
          switch ((in[i] + i) % 8) {
            case 0: b.ReadByte(); break;
            case 1: b.ReadShort(); break;
            case 2: b.ReadInt(); break;
            case 3: b.ReadLong(); break;
            case 4: b.ReadFloat(); break;
            case 5: b.ReadDouble(); break;
            case 6: b.ReadString(); break;
            default: b.ReadBytes(); break;
          }
        }
        break;
      }
      default: {
        Properties p;
        p.Read(text);
        break;
      }
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
