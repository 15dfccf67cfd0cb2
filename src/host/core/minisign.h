// Checks a package against a minisign signature with the product's update
// key. Both come as the base64 text of the minisign files (the key's two
// lines, the signature's four).
#pragma once

#include <string>
#include <string_view>

#include "common/fs.h"
#include "common/result.h"

namespace zudoze::host {

// Succeeds only when the signature is from this key ("Ed" over the bytes,
// or "ED" over their BLAKE2b-512 hash) and its trusted comment's signature
// holds too; gives the trusted comment, the only text the signer vouches
// for besides the bytes. The error says which of these failed.
Result<std::string> minisign_verify(std::string_view data, const std::string& pubkey_b64,
                                    const std::string& signature_b64);
// The same for a file, read in pieces: a prehashed ("ED") signature never
// holds the package in memory.
Result<std::string> minisign_verify_file(const fs::path& file, const std::string& pubkey_b64,
                                         const std::string& signature_b64);

}  // namespace zudoze::host
