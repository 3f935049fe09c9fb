// The masker of free texts: keys, links, tokens, free-text passwords,
// sing-box dial lines, JSON of unknown types.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mask/text_masker.h"

namespace tarvona_diag {
namespace {

std::string masked(const char* in, unsigned flags = 0, hidden_map* map = nullptr) {
    static char out[4096];
    mask_text(in, out, sizeof out, flags, map);
    return out;
}

struct text_case {
    const char* in;
    const char* out;
};

TEST(tarvona_diag_text_masker, KeysLinksAndTokens) {
    const text_case cases[] = {
        // UCI lines of raw files; values in links and method words stay
        {"config x\n\toption password 'p w'\n\tlist user 'alice:s3'\n\toption auth "
         "'auth=MSCHAPV2'\n",
         "config x\n\toption password '***'\n\tlist user '***'\n\toption auth 'auth=MSCHAPV2'\n"},
        {"\toption proxy 'socks5://u:p@10.0.0.9:1080'\n\toption resolver_url "
         "'https://dns.google/dns-query'\n",
         "\toption proxy 'socks5://***'\n\toption resolver_url 'https://dns.google/dns-query'\n"},
        // proxy links down to the scheme, wherever they stand
        {"a vless://id@h:443?security=reality#x b hy2://p@h:1 tg://proxy?server=h&secret=ee c",
         "a vless://*** b hy2://*** tg://*** c"},
        {"https://t.me/proxy?server=1.2.3.4&port=443&secret=dd00", "https://t.me/***"},
        // credentials of other URLs, secret query parameters, token-like paths
        {"curl "
         "'https://user:pass@dyn.example/nic/update?hostname=home.example&myip=1.2.3.4&token=abc'",
         "curl 'https://***@dyn.example/nic/update?hostname=home.example&myip=1.2.3.4&token=***'"},
        {"wget -qO- https://freedns.example/dynamic/update.php?dGhpc2lzYXRva2VuMTIzNDU2",
         "wget -qO- https://freedns.example/dynamic/update.php?***"},
        {"https://api.telegram.org/bot123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0/"
         "sendMessage?chat_id=42",
         "https://api.telegram.org/bot***/sendMessage?chat_id=42"},
        {"https://raw.githubusercontent.com/itdoginfo/allow-domains/main/Russia/"
         "inside-dnsmasq-nfset.lst",
         "https://raw.githubusercontent.com/itdoginfo/allow-domains/main/Russia/"
         "inside-dnsmasq-nfset.lst"},
        {"https://hooks.example/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX1",
         "https://hooks.example/services/T00000000/B00000000/***"},
        // a bot token and user:pass@ without a scheme
        {"TG=123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0 ./notify", "TG=*** ./notify"},
        {"proxy bob:hunter2@198.51.100.4:3128 ok", "proxy ***@198.51.100.4:3128 ok"},
        // key=value, "key: value", flags; Authorization keeps its scheme word
        {"PASSWORD=abc ./run --token xyz -u me:pw --verbose",
         "PASSWORD=*** ./run --token *** -u *** --verbose"},
        {"curl -H 'Authorization: Bearer abc.def' -H \"X-Api-Key: k\" x",
         "curl -H 'Authorization: Bearer ***' -H \"X-Api-Key: ***\" x"},
        {"sent [PAP AuthReq id=0x1 user=\"bob\" password=\"pppoe-pw\"]",
         "sent [PAP AuthReq id=0x1 user=\"***\" password=\"***\"]"},
        {"secret: abc def\nnext: 1\n", "secret: ***\nnext: 1\n"},
        {"token:abcdef here", "token:*** here"},
        {"Bearer eyJhbGciOiJIUzI1NiJ9 end", "Bearer *** end"},
        // PEM private keys: the body goes, the frame stays; certificates stay
        {"-----BEGIN PRIVATE KEY-----\nMIIE\nAAAA\n-----END PRIVATE KEY-----\nafter",
         "-----BEGIN PRIVATE KEY-----\n***\n-----END PRIVATE KEY-----\nafter"},
        {"-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\ncut", "-----BEGIN OPENSSH PRIVATE KEY-----\n***"},
        // ordinary text passes byte for byte
        {"Wed Dec  9 20:01:14 2026 daemon.info pppd[1893]: local  IP address 100.66.12.34\n",
         "Wed Dec  9 20:01:14 2026 daemon.info pppd[1893]: local  IP address 100.66.12.34\n"},
        {"user.notice firewall: Reloading; 149.154.167.51:443 key handshake; fe80::1 ab:cd",
         "user.notice firewall: Reloading; 149.154.167.51:443 key handshake; fe80::1 ab:cd"},
        {"tls_auth_name: \"cloudflare-dns.com\"\nkey_mgmt=SAE\n",
         "tls_auth_name: \"cloudflare-dns.com\"\nkey_mgmt=SAE\n"},
        {"--dpi-desync=fake,multisplit --dpi-desync-fooling=md5sig <HOSTLIST>",
         "--dpi-desync=fake,multisplit --dpi-desync-fooling=md5sig <HOSTLIST>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in)) << c.in;
}

TEST(tarvona_diag_text_masker, PasswordsInFreeText) {
    const text_case cases[] = {
        // a quoted value after a password word, an option line inside a line
        {"setup: applied option password 'hunter-22'", "setup: applied option password '***'"},
        {"uci: set option key 'k-value-9' done", "uci: set option key '***' done"},
        {"phy0-sta0: psk \"my wifi key\" ok", "phy0-sta0: psk \"***\" ok"},
        {"Password 'open sesame", "Password '***"},
        // after "is"/"was", before a verdict
        {"backup: archive password is s3cr3t-pw.", "backup: archive password is ***."},
        {"the passphrase was Tr0ub4dor, sorry", "the passphrase was ***, sorry"},
        {"login[3388]: password hunter2 rejected", "login[3388]: password *** rejected"},
        {"login[12]: pwd x9y8z7 invalid", "login[12]: pwd *** invalid"},
        // ordinary log text around a password word stays
        {"dropbear[3390]: Password auth succeeded for 'root' from 192.168.1.20:51234",
         "dropbear[3390]: Password auth succeeded for 'root' from 192.168.1.20:51234"},
        {"passwd[3391]: password for root changed by root",
         "passwd[3391]: password for root changed by root"},
        {"setup: password is too short", "setup: password is too short"},
        {"password is incorrect", "password is incorrect"},
        {"password change rejected", "password change rejected"},
        {"option password '***'", "option password '***'"},
        {"the option key is required", "the option key is required"},
        {"key handshake ok, token refreshed", "key handshake ok, token refreshed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in)) << c.in;
}

TEST(tarvona_diag_text_masker, ServersThatProxyOutboundsDial) {
    const text_case cases[] = {
        {"sing-box[2210]: outbound/vless[sub-nl-3]: dial tcp 45.137.21.9:443: i/o timeout",
         "sing-box[2210]: outbound/vless[sub-nl-3]: dial tcp 45.137.x.x:443: i/o timeout"},
        {"outbound/trojan[t]: dial tcp canary.example.net:41239 timed out",
         "outbound/trojan[t]: dial tcp ***:41239 timed out"},
        {"outbound/hysteria2[h]: dial udp [2a01:4f8::9]:443: connect: network is unreachable",
         "outbound/hysteria2[h]: dial udp [***]:443: connect: network is unreachable"},
        // local outbounds dial the user's destination, not a server
        {"outbound/direct[direct]: dial tcp 142.250.74.46:443: i/o timeout",
         "outbound/direct[direct]: dial tcp 142.250.74.46:443: i/o timeout"},
        {"outbound/dns[dns-out]: dial udp 1.1.1.1:53: timeout",
         "outbound/dns[dns-out]: dial udp 1.1.1.1:53: timeout"},
        // no outbound on the line, or no dial of an address
        {"inbound/mixed[in]: dial tcp 10.0.0.1:80", "inbound/mixed[in]: dial tcp 10.0.0.1:80"},
        {"outbound/vless[main-out]: dial from 100.66.12.34:41822 timed out",
         "outbound/vless[main-out]: dial from 100.66.12.34:41822 timed out"},
    };
    auto m = std::make_unique<hidden_map>();
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in, 0, m.get())) << c.in;
    ASSERT_EQ(3, m->count);
    EXPECT_STREQ("45.137.21.9", m->values[0]);
    EXPECT_STREQ("canary.example.net", m->values[1]);
    EXPECT_STREQ("2a01:4f8::9", m->values[2]);
}

TEST(tarvona_diag_text_masker, EndpointModeForJsonOfUnknownTypes) {
    const text_case cases[] = {
        {R"({"type":"trojan","server" : "h.example","server_port":443,"password":"p","tag":"t"})",
         R"({"type":"trojan","server" : "***","server_port":"***","password":"***","tag":"t"})"},
        // a peer's address and port, wherever the file breaks; the endpoint's
        // own addresses and the TLS name stay
        {"{\"address\": [\"10.9.0.2/32\"], \"peers\": [ { \"address\": \"198.18.50.33\", \"port\": "
         "41303 }\n"
         "  { \"address\":\n    \"peer.example.net\", \"port\": 1 } ], \"server_name\": "
         "\"sni.example\", "
         "\"address\": \"keep\" }",
         "{\"address\": [\"10.9.0.2/32\"], \"peers\": [ { \"address\": \"***\", \"port\": \"***\" "
         "}\n"
         "  { \"address\":\n    \"***\", \"port\": \"***\" } ], \"server_name\": \"sni.example\", "
         "\"address\": \"keep\" }"},
        // the server of a proxy's JSON is shown hidden even when empty
        {R"({"server":"","server_address":"a.example"})",
         R"({"server":"***","server_address":"***"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in, mask_endpoints)) << c.in;
    // without the mode a server is an ordinary fact
    EXPECT_EQ(R"({"server":"h.example","peers":[{"address":"a"}]})",
              masked(R"({"server":"h.example","peers":[{"address":"a"}]})"));
}

TEST(tarvona_diag_text_masker, TextThatDoesNotParseIsMaskedByKey) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"type":"vless","server":"1.2.3.4","server_port":443,"uuid":"u-1",})",
         R"({"type":"vless","server":"***","server_port":"***","uuid":"***",})"},
        {"{\n  \"private_key\" : \"k\\\"q\",\n  \"tag\": \"x\"\n",
         "{\n  \"private_key\" : \"***\",\n  \"tag\": \"x\"\n"},
        {R"({"users":[{"username":"u","password":"p"}] // comment)",
         R"({"users":[{"username":"***","password":"***"}] // comment)"},
        {R"({"password":)", R"({"password":"***")"},
        {R"({"server" "x", "tag":"password"})", R"({"server" "x", "tag":"password"})"},
        {R"({"short_id":"unterminated)", R"({"short_id":"***")"},
        {"", ""},
        // the value on the next line; an array element by element, never garbled
        {"{\"password\":\n   \"p-next-line\",\n\"short_id\": [\n  \"a1\",\n  "
         "\"b2\"\n],\"tag\":\"t\"",
         "{\"password\":\n   \"***\",\n\"short_id\": [\n  \"***\",\n  \"***\"\n],\"tag\":\"t\""},
        {R"({"server" : "spaced.example", "key": "k", "private": true,})",
         R"({"server" : "***", "key": "***", "private": true,})"},
        {R"({"link":"vless://u@h:443?x=1#n", "pem":"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----",})",
         R"({"link":"vless://***", "pem":"-----BEGIN PRIVATE KEY-----\n***\n-----END PRIVATE KEY-----",})"},
    };
    // (json-c takes a trailing comma: these are masked as text directly)
    char out[256];
    for (const auto& c : cases) {
        EXPECT_EQ(strlen(c.out), mask_text(c.in, out, sizeof out, mask_endpoints, nullptr)) << c.in;
        EXPECT_STREQ(c.out, out) << c.in;
    }
}

TEST(tarvona_diag_text_masker, HiddenValuesAreRemembered) {
    auto m = std::make_unique<hidden_map>();
    masked("\toption username 'alice-pppoe'\n\toption password 'pw'\n"
           "vless://uuid-1234@203.0.113.7:443?sid=ab12cd#x\n",
           0, m.get());
    ASSERT_EQ(4, m->count);
    EXPECT_STREQ("alice-pppoe", m->values[0]); // "pw" is too short to keep
    EXPECT_STREQ("uuid-1234", m->values[1]);
    EXPECT_STREQ("203.0.113.7", m->values[2]);
    EXPECT_STREQ("ab12cd", m->values[3]);
}

TEST(tarvona_diag_text_masker, CutAtTheCapacity) {
    char small[6];
    mask_text(R"({"uuid":"abcdef"})", small, sizeof small, mask_endpoints, nullptr);
    EXPECT_STREQ(R"({"uui)", small);
}

} // namespace
} // namespace tarvona_diag
