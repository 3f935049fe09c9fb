// The one masking policy of the report: what counts as a secret, how a
// secret is hidden in each kind of text, and the map of every value hidden
// so far, so that a value masked in one place is masked wherever else it
// appears. Pure text work; the only state is the map the caller passes.
#pragma once

#include <cstddef>

namespace diag {

// ---------------------------------------------------------------- names

// A secret-named key (UCI option, JSON member, key=value word, query
// parameter), judged by its word parts: "sae_password", "priv_key_pwd",
// "key2", "wps_pin", "clientSecret" are secret; "key_mgmt", "auth_type",
// "auth_server", "encryption", "ssid", "persistent_keepalive",
// "tls_auth_name", "private_key_path" are not (a part like type, mode,
// mgmt, server, port, file, path, name describes the secret, it is not
// one). Leading dashes ("--password") are ignored.
bool is_secret_name(const char* name, size_t len);
bool is_secret_name(const char* name);

// is_secret_name, except that a value which is only a method word
// ("MSCHAPV2", "auth=PAP", "chap", "salamander") stays visible for names
// whose secret part is "auth" or "obfs", and an empty value or "***" needs
// no masking.
bool value_is_secret(const char* name, const char* value, size_t value_len);

// What a secret value is shown as: "***", or for an Authorization value
// its scheme word and "***" ("Bearer ***"). out holds at least 40 bytes.
void secret_replacement(const char* name, const char* value, char* out, size_t cap);

// Link schemes whose whole link is a credential: vless, vmess, ss, ssr,
// trojan, hysteria, hysteria2, hy2, tuic, socks, socks4, socks5, tg, ...
bool is_proxy_scheme(const char* scheme, size_t len);

// ---------------------------------------------------------------- map

// Every value hidden so far (fixed capacity; values too short, too long,
// purely numeric or loopback are not kept). IPv4 addresses are shown as
// their first two octets ("203.0.x.x"), other values as "***".
struct mask_map {
    static constexpr int capacity = 160;
    static constexpr size_t value_capacity = 192;
    char values[capacity][value_capacity];
    int count;
};

void mask_map_clear(mask_map& m);
// Remembers a hidden value (len bytes of value). Returns true when kept.
bool mask_map_add(mask_map& m, const char* value, size_t len);
bool mask_map_add(mask_map& m, const char* value);
// Replaces every occurrence of every remembered value in text (capacity
// cap, terminated) that stands on its own (an address not inside a longer
// number, a word not inside a longer word). Growth past cap - 1 cuts the
// tail; the text stays terminated.
void mask_map_apply(const mask_map& m, char* text, size_t cap);

// The map of the current report (cleared at the start of each collection).
mask_map& report_mask_map();

// ---------------------------------------------------------------- texts

enum mask_text_flags : unsigned {
    // "server", "server_port", "server_ports" are secret too: the text is
    // a proxy outbound, or a JSON text whose objects' types are unknown.
    mask_endpoints = 1u,
};

// Copies in into out (capacity cap, cut at cap - 1, terminated) with every
// secret hidden, everything else byte for byte:
//   - values of secret-named keys: UCI "option/list NAME VALUE" lines,
//     JSON members (value on the next line, arrays element by element,
//     "key" : value with blanks), key=value, "key: value", "--key value";
//   - proxy links down to the scheme ("vless://***"), credentials of
//     scheme://user:pass@host and user:pass@host, secret-named query
//     parameters, token-like path parts, Telegram bot tokens;
//   - Authorization / Bearer values (the scheme word stays);
//   - the body of PEM private-key blocks.
// Hidden values are remembered in map (may be null). Returns the length.
size_t mask_text(const char* in, char* out, size_t cap, unsigned flags, mask_map* map);

// mask_text over a terminated text in its own buffer (capacity cap <=
// 131072).
void mask_text_in_place(char* text, size_t cap, unsigned flags, mask_map* map);

// ---------------------------------------------------------------- WAN

// The interfaces that carry the router's public side: the names the report
// always treats as WAN (is_wan_iface), the devices of the firewall's wan
// zones, and the devices of default routes.
struct wan_set {
    static constexpr int capacity = 24;
    char devices[capacity][32];
    int count;
};

void wan_set_add(wan_set& w, const char* device, size_t len);
void wan_set_add(wan_set& w, const char* device);
bool wan_set_has(const wan_set& w, const char* device);

// The layer-3 device of a UCI network interface section: "pppoe-wan" for
// proto pppoe, "3g-x" for 3g, "wg0" for a wireguard section, ..., else
// the section's device option (an "@alias" or a path gives nothing).
// Writes "" when unknown.
void uci_l3_device(const char* section, const char* proto, const char* device, char* out,
                   size_t cap);

// Devices of the default routes in an "ip route" listing.
void wan_devices_from_routes(const char* ip_route, wan_set& w);

// Every address of a WAN device in an "ip -br addr" listing (not the
// remote address after "peer", not link-local) goes into the map.
void wan_addresses_from_brief(const char* ip_brief, const wan_set& w, mask_map& m);

// Routes of an "ip route" listing over a WAN device: a public IPv4
// destination (a tunnel or proxy endpoint, the ISP's peer, the WAN's own
// subnet), a public gateway and the source address go into the map.
void wan_route_addresses(const char* ip_route, const wan_set& w, mask_map& m);

// True for an IPv4 address outside the private, shared, loopback,
// link-local and multicast ranges.
bool is_public_ipv4(const char* addr, size_t len);

}  // namespace diag
