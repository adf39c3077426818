#pragma once
// Log texts that may carry a reply or a request body: the values of members whose names look
// secret (token, password, sign, key, secret, ticket, code, in any letter case and anywhere in
// the name) are replaced by "***" at any depth, whatever the value (a record under such a name is
// masked whole); everything else is kept as written. JSON texts (also cut-short ones) are masked
// member by member, form texts (a=1&b=2) pair by pair; other texts are returned unchanged.

#include <string>
#include <string_view>

namespace engine::io {

bool IsSecretName(std::string_view name);
std::string MaskSecrets(std::string_view text);

}  // namespace engine::io
