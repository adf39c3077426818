/*
 * Walks a message's descriptor and writes its fields through reflection, so one function serves
 * any record type without its generated accessors. Submessages are filled by recursion with a
 * depth one larger, and at depth 12 message fields are left alone. C++ types without a case stay
 * unset.
 */
#include "tests/net/proto/catalogue_fill.h"

#include <string>

namespace fishproto::testing {

namespace pb = google::protobuf;

void FillNonDefault(pb::Message& m, int depth) {
  const pb::Descriptor* d = m.GetDescriptor();
  const pb::Reflection* r = m.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    const int n = f->is_repeated() ? 2 : 1;
    for (int k = 0; k < n; ++k) {
      // Field numbers start at 1, so v is at least 4 and never zero. Field 1 gives 4 and 5, field
      // 2 gives 7 and 8: no two fields or elements of one message share a value.
      const int v = f->number() * 3 + k + 1;
      using CT = pb::FieldDescriptor::CppType;
      switch (f->cpp_type()) {
        case CT::CPPTYPE_INT32:
          f->is_repeated() ? r->AddInt32(&m, f, -v) : r->SetInt32(&m, f, -v);
          break;
        case CT::CPPTYPE_INT64:
          f->is_repeated() ? r->AddInt64(&m, f, (int64_t(1) << 40) + v) : r->SetInt64(&m, f, (int64_t(1) << 40) + v);
          break;
        case CT::CPPTYPE_FLOAT:
          f->is_repeated() ? r->AddFloat(&m, f, float(v) + 0.25f) : r->SetFloat(&m, f, float(v) + 0.25f);
          break;
        case CT::CPPTYPE_BOOL:
          f->is_repeated() ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
          break;
        case CT::CPPTYPE_STRING: {
          std::string s = f->name() + "-" + std::to_string(v) + "-\xe9\xb1\xbc";
          f->is_repeated() ? r->AddString(&m, f, s) : r->SetString(&m, f, s);
          break;
        }
        case CT::CPPTYPE_MESSAGE:
          // The catalogue has no cycles; the bound only guards against one appearing.
          if (depth < 12) FillNonDefault(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace fishproto::testing
