#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "mask_policy.h"
#include "report_clean.h"

namespace diag {
namespace {

TEST(diag_MaskPolicy, SecretNamesByWordParts) {
    const char* secret[] = {
        // Wi-Fi
        "key", "key1", "key4", "sae_password", "password", "priv_key_pwd", "auth_secret",
        "acct_secret", "dae_secret", "r0kh", "r1kh", "wps_pin", "identity", "anonymous_identity",
        "wpa_psk", "priv_key",
        // network
        "pincode", "pin", "updatekey", "password2", "token_secret", "passgroup", "username",
        "private_key", "public_key", "preshared_key",
        // sing-box, podkop, brimvale, telemt, raw texts
        "auth_str", "auth_key", "obfs", "uuid", "short_id", "host_key", "peer_public_key",
        "private_key_passphrase", "yacd_secret_key", "clash_api_secret", "secret", "user",
        "subscription_url", "Authorization", "clientSecret", "apiKey", "TOKEN", "--password",
        "bot_token", "x-api-key", "credentials", "dc_override",
    };
    const char* kept[] = {
        "key_mgmt", "auth_type", "auth_server", "auth_port", "acct_server", "auth_cache",
        "encryption", "ssid", "keepalive", "persistent_keepalive", "ft_psk_generate_local",
        "wpa_disable_eapol_key_retries", "eapol_key_index_workaround", "tls_auth_name",
        "tls_authentication", "private_key_path", "host_key_algorithms", "wpa_psk_file",
        "authoritative", "token_mode", "sae_password_id", "server", "server_port", "listen_port",
        "dns_server", "proxy", "authgroup", "usergroup", "mobility_domain", "nasid", "tag",
        "outbound_json", "community_lists", "macaddr", "endpoint_port", "rsn_preauth",
        "passthrough", "bypass", "ping", "keyword", "key_name",
    };
    for (const char* n : secret) EXPECT_TRUE(is_secret_name(n)) << n;
    for (const char* n : kept) EXPECT_FALSE(is_secret_name(n)) << n;
}

TEST(diag_MaskPolicy, MethodWordsOfAuthOptionsStayVisible) {
    struct {
        const char* name;
        const char* value;
        bool secret;
    } cases[] = {
        {"auth", "auth=MSCHAPV2", false}, {"auth", "MSCHAPV2", false}, {"auth", "chap", false},
        {"auth", "both", false},          {"obfs", "salamander", false}, {"auth", "c2VjcmV0", true},
        {"key", "1", true},               {"password", "", false},    {"password", "***", false},
        {"ssid", "HomeNet", false},       {"ws_user", "daemon", false}, {"user", "root", false},
        {"user", "alice", true},          {"username", "nobody", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.secret, value_is_secret(c.name, c.value, strlen(c.value))) << c.name << "=" << c.value;
}

std::string masked_text(const char* in, unsigned flags = 0, mask_map* map = nullptr) {
    static char out[4096];
    mask_text(in, out, sizeof out, flags, map);
    return out;
}

TEST(diag_MaskPolicy, TextsLinksAndKeys) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        // UCI lines of raw files; values in links and method words stay
        {"config x\n\toption password 'p w'\n\tlist user 'alice:s3'\n\toption auth 'auth=MSCHAPV2'\n",
         "config x\n\toption password '***'\n\tlist user '***'\n\toption auth 'auth=MSCHAPV2'\n"},
        {"\toption proxy 'socks5://u:p@10.0.0.9:1080'\n\toption resolver_url 'https://dns.google/dns-query'\n",
         "\toption proxy 'socks5://***'\n\toption resolver_url 'https://dns.google/dns-query'\n"},
        // proxy links down to the scheme, wherever they stand
        {"a vless://id@h:443?security=reality#x b hy2://p@h:1 tg://proxy?server=h&secret=ee c",
         "a vless://*** b hy2://*** tg://*** c"},
        {"https://t.me/proxy?server=1.2.3.4&port=443&secret=dd00", "https://t.me/***"},
        // credentials of other URLs, secret query parameters, token-like paths
        {"curl 'https://user:pass@dyn.example/nic/update?hostname=home.example&myip=1.2.3.4&token=abc'",
         "curl 'https://***@dyn.example/nic/update?hostname=home.example&myip=1.2.3.4&token=***'"},
        {"wget -qO- https://freedns.example/dynamic/update.php?dGhpc2lzYXRva2VuMTIzNDU2",
         "wget -qO- https://freedns.example/dynamic/update.php?***"},
        {"https://api.telegram.org/bot123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0/sendMessage?chat_id=42",
         "https://api.telegram.org/bot***/sendMessage?chat_id=42"},
        {"https://raw.githubusercontent.com/itdoginfo/allow-domains/main/Russia/inside-dnsmasq-nfset.lst",
         "https://raw.githubusercontent.com/itdoginfo/allow-domains/main/Russia/inside-dnsmasq-nfset.lst"},
        {"https://hooks.example/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX1",
         "https://hooks.example/services/T00000000/B00000000/***"},
        // a bot token and user:pass@ without a scheme
        {"TG=123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0 ./notify", "TG=*** ./notify"},
        {"proxy bob:hunter2@198.51.100.4:3128 ok", "proxy ***@198.51.100.4:3128 ok"},
        // key=value, "key: value", flags; Authorization keeps its scheme word
        {"PASSWORD=abc ./run --token xyz -u me:pw --verbose", "PASSWORD=*** ./run --token *** -u *** --verbose"},
        {"curl -H 'Authorization: Bearer abc.def' -H \"X-Api-Key: k\" x", "curl -H 'Authorization: Bearer ***' -H \"X-Api-Key: ***\" x"},
        {"sent [PAP AuthReq id=0x1 user=\"bob\" password=\"pppoe-pw\"]", "sent [PAP AuthReq id=0x1 user=\"***\" password=\"***\"]"},
        {"secret: abc def\nnext: 1\n", "secret: ***\nnext: 1\n"},
        {"token:abcdef here", "token:*** here"},
        {"Bearer eyJhbGciOiJIUzI1NiJ9 end", "Bearer *** end"},
        // PEM private keys: the body goes, the frame stays; certificates stay
        {"-----BEGIN PRIVATE KEY-----\nMIIE\nAAAA\n-----END PRIVATE KEY-----\nafter",
         "-----BEGIN PRIVATE KEY-----\n***\n-----END PRIVATE KEY-----\nafter"},
        {"-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----", "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\ncut", "-----BEGIN OPENSSH PRIVATE KEY-----\n***"},
        // ordinary text passes byte for byte
        {"Wed Dec  9 20:01:14 2026 daemon.info pppd[1893]: local  IP address 100.66.12.34\n",
         "Wed Dec  9 20:01:14 2026 daemon.info pppd[1893]: local  IP address 100.66.12.34\n"},
        {"user.notice firewall: Reloading; 149.154.167.51:443 key handshake; fe80::1 ab:cd",
         "user.notice firewall: Reloading; 149.154.167.51:443 key handshake; fe80::1 ab:cd"},
        {"tls_auth_name: \"cloudflare-dns.com\"\nkey_mgmt=SAE\n", "tls_auth_name: \"cloudflare-dns.com\"\nkey_mgmt=SAE\n"},
        {"--dpi-desync=fake,multisplit --dpi-desync-fooling=md5sig <HOSTLIST>",
         "--dpi-desync=fake,multisplit --dpi-desync-fooling=md5sig <HOSTLIST>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, masked_text(c.in)) << c.in;
}

TEST(diag_MaskPolicy, OutboundJsonAndEndpointMode) {
    EXPECT_EQ(R"({"type":"trojan","server" : "***","server_port":"***","password":"***","tag":"t"})",
              masked_text(R"({"type":"trojan","server" : "h.example","server_port":443,"password":"p","tag":"t"})",
                          mask_endpoints));
    // without the mode a server is an ordinary fact
    EXPECT_EQ(R"({"server":"h.example"})", masked_text(R"({"server":"h.example"})"));
}

TEST(diag_MaskPolicy, OnceMaskedMaskedEverywhere) {
    mask_map m;
    mask_map_clear(m);
    masked_text("option endpoint_host 'vpn-host.example'\n", 0, &m);  // not secret by name
    masked_text("\toption username 'alice-pppoe'\n\toption password 'pw'\n"
                "vless://uuid-1234@203.0.113.7:443?sid=ab12cd#x\n",
                0, &m);
    mask_map_add(m, "100.66.12.34/32");
    // too short, numbers, loopback and plain words are not kept
    for (const char* v : {"pw", "443", "127.0.0.1", "true", "root"}) EXPECT_FALSE(mask_map_add(m, v)) << v;

    char text[512] = "login alice-pppoe from 203.0.113.7:443, 203.0.113.70 and 100.66.12.34. "
                     "uuid-1234 alice-pppoe2 1.100.66.12.34 100.66.12.34.5 vpn-host.example";
    mask_map_apply(m, text, sizeof text);
    EXPECT_STREQ("login *** from 203.0.x.x:443, 203.0.113.70 and 100.66.x.x. "
                 "*** alice-pppoe2 1.100.66.12.34 100.66.12.34.5 vpn-host.example",
                 text);

    // the longest value goes first, whatever the order it was hidden in
    mask_map_clear(m);
    mask_map_add(m, "alice-user");
    mask_map_add(m, "alice-user:pw-secret");
    char pair[64] = "-u alice-user:pw-secret and alice-user";
    mask_map_apply(m, pair, sizeof pair);
    EXPECT_STREQ("-u *** and ***", pair);

    // growth past the capacity cuts the tail, never the terminator
    mask_map_clear(m);
    mask_map_add(m, "abcdef");
    char small[12] = "abcdef abcd";
    mask_map_apply(m, small, 8);
    EXPECT_STREQ("*** abc", small);
}

TEST(diag_MaskPolicy, WanDevicesAndAddresses) {
    const char* routes =
        "default via 10.150.3.1 dev wwan0 proto static metric 20\n"
        "default via 198.51.100.1 dev lan4 proto static metric 30\n"
        "default dev pppoe-wan proto static scope link\n"
        "203.0.113.9 via 10.64.0.1 dev pppoe-wan proto static\n"
        "10.64.0.1 dev pppoe-wan proto kernel scope link src 100.66.12.34\n"
        "192.168.1.0/24 dev br-lan proto kernel scope link src 192.168.1.1\n";
    const char* brief =
        "br-lan           UP             192.168.1.1/24 fd3c::1/60\n"
        "pppoe-wan        UP             100.66.12.34 peer 10.64.0.1/32 2001:db8:1::5/64\n"
        "wwan0            UNKNOWN        10.150.3.77/29 fe80::1/64\n"
        "lan4@eth0        UP             198.51.100.10/24\n";
    wan_set w{};
    wan_devices_from_routes(routes, w);
    for (const char* d : {"wwan0", "lan4", "pppoe-wan", "lan4@eth0", "eth1", "wan2"}) EXPECT_TRUE(wan_set_has(w, d)) << d;
    for (const char* d : {"br-lan", "wg0", "lan1", ""}) EXPECT_FALSE(wan_set_has(w, d)) << d;

    mask_map m;
    mask_map_clear(m);
    wan_addresses_from_brief(brief, w, m);
    wan_route_addresses(routes, w, m);
    char text[512] = "192.168.1.1 100.66.12.34 10.64.0.1 2001:db8:1::5 10.150.3.77 198.51.100.10 "
                     "198.51.100.1 203.0.113.9 fe80::1";
    mask_map_apply(m, text, sizeof text);
    EXPECT_STREQ("192.168.1.1 100.66.x.x 10.64.0.1 *** 10.150.x.x 198.51.x.x 198.51.x.x 203.0.x.x fe80::1",
                 text);

    char dev[32];
    struct {
        const char* section;
        const char* proto;
        const char* device;
        const char* l3;
    } l3[] = {{"wan", "pppoe", "eth1", "pppoe-wan"}, {"wg0", "wireguard", nullptr, "wg0"},
              {"wan2", "static", "lan4", "lan4"},    {"lte", "modemmanager", "/sys/devices/usb1", ""},
              {"wan6", "dhcpv6", "@wan", ""},        {"vpn", "openconnect", nullptr, "vpn-vpn"}};
    for (const auto& c : l3) {
        uci_l3_device(c.section, c.proto, c.device, dev, sizeof dev);
        EXPECT_STREQ(c.l3, dev) << c.section;
    }
}

TEST(diag_MaskPolicy, WanFromFirewallZonesAndNetworks) {
    char tmpl[] = "/tmp/diag-wan.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    auto write = [&](const char* name, const char* text) {
        FILE* f = fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(text, f);
        fclose(f);
    };
    write("firewall",
          "config zone\n\toption name 'lan'\n\tlist network 'lan'\n"
          "config zone\n\toption name 'wan'\n\tlist network 'wan'\n\tlist network 'wan2'\n"
          "config zone\n\toption name 'lte'\n\toption network 'lte backup'\n\toption masq '1'\n");
    write("network",
          "config interface 'lan'\n\toption device 'br-lan'\n\toption ipaddr '192.168.1.1'\n"
          "config interface 'wan'\n\toption device 'eth1'\n\toption proto 'pppoe'\n"
          "config interface 'wan2'\n\toption device 'lan4'\n\toption proto 'static'\n"
          "\toption ipaddr '198.51.100.10'\n\toption gateway '198.51.100.1'\n"
          "config interface 'lte'\n\toption proto 'qmi'\n\toption device '/dev/cdc-wdm0'\n"
          "config interface 'backup'\n\toption proto '3g'\n"
          "config interface 'wan3'\n\toption device 'lan3'\n\toption proto 'static'\n"
          "\toption ipaddr '192.0.2.20'\n"
          "config interface 'uplink'\n\toption device 'lan2'\n\toption gateway '192.168.0.1'\n"
          "config route\n\toption interface 'wan3'\n\toption target '0.0.0.0'\n"
          "\toption netmask '0.0.0.0'\n");
    wan_set w{};
    mask_map m;
    mask_map_clear(m);
    find_wan("", "", w, m, dir.c_str());
    // zones, a gateway of its own, a static default route
    for (const char* d : {"pppoe-wan", "lan4", "3g-backup", "lan2", "lan3"})
        EXPECT_TRUE(wan_set_has(w, d)) << d;
    EXPECT_FALSE(wan_set_has(w, "br-lan"));
    char text[128] = "ip 198.51.100.10 gw 198.51.100.1 lan 192.168.1.1 wan3 192.0.2.20";
    mask_map_apply(m, text, sizeof text);
    EXPECT_STREQ("ip 198.51.x.x gw 198.51.x.x lan 192.168.1.1 wan3 192.0.x.x", text);
    ASSERT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

}  // namespace
}  // namespace diag
