// The masker of free texts: the log, command outputs, raw configuration
// files, option values. Pure text work; what it hides goes into the map the
// caller passes.
#pragma once

#include <cstddef>

#include "mask/hidden_map.h"

namespace tarvona_diag {

enum mask_text_flags : unsigned {
    // The text is JSON whose objects' types are unknown (a file that does
    // not parse, an outbound kept in an option) or holds a proxy's
    // settings: server keys (is_server_key) are secret too, and inside a
    // "peers" array so are "address" and "port".
    mask_endpoints = 1u,
};

// Copies in into out (capacity cap, cut at cap - 1, terminated) with every
// secret hidden, everything else byte for byte:
//   - values of secret-named keys: UCI "option/list NAME VALUE" lines,
//     JSON members (value on the next line, arrays element by element,
//     "key" : value with blanks), key=value, "key: value", "--key value";
//   - in free text, the value after a password word: quoted
//     ("password 'x'", "psk \"x\""), after "is"/"was" ("password is x"),
//     or before a verdict ("password x rejected");
//   - proxy links down to the scheme ("vless://***"), credentials of
//     scheme://user:pass@host and user:pass@host, secret-named query
//     parameters, token-like path parts, Telegram bot tokens;
//   - Authorization / Bearer values (the scheme word stays);
//   - the body of PEM private-key blocks;
//   - the server a proxy outbound dials in a sing-box log line
//     ("outbound/vless[x]: dial tcp 203.0.x.x:443"; direct, block, dns,
//     selector and urltest outbounds dial no server of their own).
// Hidden values are remembered in map (may be null). Returns the length.
size_t mask_text(const char* in, char* out, size_t cap, unsigned flags, hidden_map* map);

} // namespace tarvona_diag
