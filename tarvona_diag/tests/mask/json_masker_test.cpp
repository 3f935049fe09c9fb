// JSON configurations: the parsed tree masked by place, a text that does
// not parse handed to the text masker.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>

#include "mask/json_masker.h"

namespace tarvona_diag {
namespace {

// Masks a JSON text and gives it back in json-c's plain style.
std::string masked(const char* text, hidden_map* map = nullptr) {
    json_object* doc = json_tokener_parse(text);
    EXPECT_NE(nullptr, doc) << text;
    mask_json_secrets(doc, map);
    std::string out = json_object_to_json_string_ext(doc, JSON_C_TO_STRING_PLAIN);
    json_object_put(doc);
    return out;
}

TEST(tarvona_diag_json_masker, Cases) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        // proxy outbound: endpoint members masked whatever their type
        {R"({"type":"vless","server":"h.example","server_port":443,"uuid":"u","flow":"f"})",
         R"({"type":"vless","server":"***","server_port":"***","uuid":"***","flow":"f"})"},
        // not a proxy: its server stays, a password is a password anywhere
        {R"({"type":"direct","server":"h","password":"p"})",
         R"({"type":"direct","server":"h","password":"***"})"},
        // always-secret keys at any depth, arrays included; no descent into a masked value
        {R"({"a":[{"b":{"private_key":"k","short_id":["s"]}}],"fingerprint":{"x":1}})",
         R"({"a":[{"b":{"private_key":"***","short_id":"***"}}],"fingerprint":"***"})"},
        // a "type" that is not a string does not make a proxy
        {R"({"type":1,"server":"h"})", R"({"type":1,"server":"h"})"},
        // credentials nested in a proxy inbound are masked too
        {R"({"type":"socks","listen":"127.0.0.1","users":[{"username":"u","password":"p"}]})",
         R"({"type":"socks","listen":"127.0.0.1","users":[{"username":"***","password":"***"}]})"},
        // every proxy protocol of the one table, wireguard and ssh included
        {R"([{"type":"hysteria2","password":"p"},{"type":"wireguard","server":"h","pre_shared_key":"k"}])",
         R"([{"type":"hysteria2","password":"***"},{"type":"wireguard","server":"***","pre_shared_key":"***"}])"},
        {R"({"detour":{"type":"ssh","server":"s.example","server_port":22}})",
         R"({"detour":{"type":"ssh","server":"***","server_port":"***"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in)) << c.in;
}

// Outbounds and endpoints: every type that is not plainly local has its
// server, ports and peer addresses hidden; credentials by name anywhere.
TEST(tarvona_diag_json_masker, RemoteOutboundsEndpointsAndNamedSecrets) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"outbounds":[{"type":"ssh","server":"s.example","server_port":22,"user":"alice","host_key":["k1"],"host_key_algorithms":["rsa"]}]})",
         R"({"outbounds":[{"type":"ssh","server":"***","server_port":"***","user":"***","host_key":["***"],"host_key_algorithms":["rsa"]}]})"},
        {R"({"outbounds":[{"type":"shadowtls","server":"1.2.3.4","server_port":443,"version":3,"password":"p","tls":{"server_name":"www.example.com"}}]})",
         R"({"outbounds":[{"type":"shadowtls","server":"***","server_port":"***","version":3,"password":"***","tls":{"server_name":"www.example.com"}}]})"},
        {R"({"outbounds":[{"type":"hysteria2","server":"h","server_ports":["2000:3000"],"obfs":{"type":"salamander","password":"o"}}]})",
         R"({"outbounds":[{"type":"hysteria2","server":"***","server_ports":["***"],"obfs":{"type":"salamander","password":"***"}}]})"},
        {R"({"outbounds":[{"type":"hysteria","server":"h","auth_str":"a","obfs":"o"},{"type":"direct","tag":"d","server":"keep.example"},{"type":"selector","outbounds":["a","b"]},{"type":"urltest","url":"https://www.gstatic.com/generate_204"},{"type":"block"},{"type":"dns"}]})",
         R"({"outbounds":[{"type":"hysteria","server":"***","auth_str":"***","obfs":"***"},{"type":"direct","tag":"d","server":"keep.example"},{"type":"selector","outbounds":["a","b"]},{"type":"urltest","url":"https:\/\/www.gstatic.com\/generate_204"},{"type":"block"},{"type":"dns"}]})"},
        {R"({"endpoints":[{"type":"wireguard","address":["10.0.0.2/32"],"private_key":"k","peers":[{"address":"198.51.100.9","port":51820,"public_key":"p","allowed_ips":["0.0.0.0/0"],"persistent_keepalive_interval":25}]},{"type":"tailscale","auth_key":"tskey"}]})",
         R"({"endpoints":[{"type":"wireguard","address":["10.0.0.2\/32"],"private_key":"***","peers":[{"address":"***","port":"***","public_key":"***","allowed_ips":["0.0.0.0\/0"],"persistent_keepalive_interval":25}]},{"type":"tailscale","auth_key":"***"}]})"},
        // users of any inbound, the anytls "name" included; the listen side stays
        {R"({"inbounds":[{"type":"anytls","listen":"::","listen_port":443,"users":[{"name":"alice","password":"p"}],"tls":{"key":["-----BEGIN PRIVATE KEY-----","MIIE","-----END PRIVATE KEY-----"],"certificate_path":"/etc/c.pem"}}]})",
         R"({"inbounds":[{"type":"anytls","listen":"::","listen_port":443,"users":[{"name":"***","password":"***"}],"tls":{"key":["***","***","***"],"certificate_path":"\/etc\/c.pem"}}]})"},
        {R"({"inbounds":[{"type":"mixed","users":[{"username":"u","password":"p"}]},{"type":"naive","users":[{"username":"u","password":"p"}]}]})",
         R"({"inbounds":[{"type":"mixed","users":[{"username":"***","password":"***"}]},{"type":"naive","users":[{"username":"***","password":"***"}]}]})"},
        // named secrets and secrets inside strings
        {R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9090","secret":"s"}},"x":{"headers":{"Authorization":"Bearer tok123456"}}})",
         R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9090","secret":"***"}},"x":{"headers":{"Authorization":"Bearer ***"}}})"},
        // switches and system accounts under secret names stay
        {R"({"route":{"rules":[{"user":["root","alice"],"auth_enabled":true,"private":false}]}})",
         R"({"route":{"rules":[{"user":["root","***"],"auth_enabled":true,"private":false}]}})"},
        {R"({"route":{"rule_set":[{"type":"remote","tag":"r","url":"https://lists.example/r.srs?token=abc"}]},"dns":{"servers":[{"type":"https","server":"1.1.1.1"},{"address":"https://u:p@dns.example/q"}]}})",
         R"({"route":{"rule_set":[{"type":"remote","tag":"r","url":"https:\/\/lists.example\/r.srs?token=***"}]},"dns":{"servers":[{"type":"https","server":"1.1.1.1"},{"address":"https:\/\/***@dns.example\/q"}]}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, masked(c.in)) << c.in;
}

TEST(tarvona_diag_json_masker, ConfigTextIsPrettyPrintedOrMaskedAsText) {
    char out[256];
    mask_json_config(R"({"outbounds":[{"type":"trojan","password":"secret"}]})", out, sizeof out,
                     nullptr);
    EXPECT_EQ(std::string::npos, std::string(out).find("secret"));
    EXPECT_NE(std::string::npos, std::string(out).find('\n')) << "pretty-printed";

    // A text that does not parse keeps its shape but not its secrets.
    mask_json_config("{ \"password\": \"secret\", ", out, sizeof out, nullptr);
    EXPECT_STREQ("{ \"password\": \"***\", ", out);

    // cut to the capacity, terminated
    char small[8];
    EXPECT_EQ(7u, mask_json_config("{\"a\":\"0123456789\"}", small, sizeof small, nullptr));
}

TEST(tarvona_diag_json_masker, HiddenValuesAreRemembered) {
    auto m = std::make_unique<hidden_map>();
    masked(
        R"({"outbounds":[{"type":"vless","server":"vless.example.net","server_port":41237,"uuid":"uuid-0001"},{"type":"direct","server":"keep.example"}],"endpoints":[{"type":"wireguard","peers":[{"address":"198.18.9.99","port":41259}]}],"dns":{"servers":[{"address":"https://dns-user:dns-pass@dns.example/q"}]}})",
        m.get());
    // ports are numbers: not kept
    const char* want[] = {"vless.example.net", "uuid-0001", "198.18.9.99", "dns-user", "dns-pass"};
    ASSERT_EQ(5, m->count);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(want[i], m->values[i]);
}

} // namespace
} // namespace tarvona_diag
