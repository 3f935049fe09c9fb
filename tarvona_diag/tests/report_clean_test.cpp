// The one masking pass over a finished record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "report_clean.h"

namespace tarvona_diag {
namespace {

struct fixture {
    std::unique_ptr<diag_report> r = std::make_unique<diag_report>();
    std::unique_ptr<mask_facts> facts = std::make_unique<mask_facts>();
    fixture() {
        memset(r.get(), 0, sizeof *r);
        r->flags.net_interfaces = 1;
    }
    void iface(iface_row* rows, int32_t& count, const char* name, const char* ip,
               const char* mac = "") {
        iface_row& row = rows[count++];
        copy_text(row.name, name);
        copy_text(row.ip, ip);
        copy_text(row.mac, mac);
    }
    service_entry& service(const char* name, config_text kind, const char* config) {
        service_entry& e = r->services[r->service_count];
        facts->services[r->service_count++] = kind;
        copy_text(e.name, name);
        copy_text(e.config, config);
        return e;
    }
    void clean() { clean_report(*r, *facts); }
};

TEST(tarvona_diag_report_clean, TablesTakeTheirShownForm) {
    fixture fx;
    network_facts& n = fx.r->network;
    copy_text(fx.facts->ip_route,
              "default via 203.0.113.65 dev lan3\n"
              "203.0.113.64/29 dev lan3 proto kernel scope link src 203.0.113.66\n");
    copy_text(fx.facts->ip_brief, "lan3 UP 203.0.113.66/29\nbr-lan UP 192.168.1.1/24\n");
    fx.iface(n.interfaces, n.interface_count, "lo", "127.0.0.1/8");
    fx.iface(n.interfaces, n.interface_count, "eth0", "192.0.2.5/24");    // a WAN name
    fx.iface(n.interfaces, n.interface_count, "lan3", "203.0.113.66/29"); // a default route
    fx.iface(n.interfaces, n.interface_count, "wwan0", "10.172.9.14/30"); // an uplink name
    fx.iface(n.interfaces, n.interface_count, "pppoe-wan", "2001:db8::2/64");
    fx.iface(n.interfaces, n.interface_count, "sit0@NONE", "");
    fx.iface(n.interfaces, n.interface_count, "br-lan", "192.168.1.1/24");
    fx.iface(n.interfaces, n.interface_count, "wg0", "203.0.113.66/32"); // hidden elsewhere
    fx.iface(n.links, n.link_count, "lo", "", "00:00:00:00:00:00");
    fx.iface(n.links, n.link_count, "eth1", "", "94:83:c4:a1:b2:c3");
    fx.iface(n.links, n.link_count, "wg0", "", "");
    copy_text(n.traffic[0].interface, "lo");
    copy_text(n.traffic[1].interface, "eth0");
    n.traffic[1].rx_bytes = 42;
    n.traffic_count = 2;
    copy_text(n.arp, "192.168.1.20 dev br-lan lladdr 3c:22:fb:10:aa:01 REACHABLE\n"
                     "203.0.113.65 dev lan3 lladdr 00:11:22:33:44:66 REACHABLE");
    copy_text(n.wifi, "Access Point: 94:83:C4:A1:B2:C7");
    copy_text(n.routes[0].destination, "203.0.113.64/29");
    copy_text(n.routes[1].destination, "default");
    copy_text(n.routes[1].gateway, "203.0.113.65");
    n.route_count = 2;
    fx.clean();

    const char* ips[][2] = {{"eth0", "192.0.x.x/24"},     {"lan3", "203.0.x.x/29"},
                            {"wwan0", "10.172.x.x/30"},   {"pppoe-wan", "***"},
                            {"br-lan", "192.168.1.1/24"}, {"wg0", "203.0.x.x/32"}};
    ASSERT_EQ(6, n.interface_count);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(ips[i][0], n.interfaces[i].name);
        EXPECT_STREQ(ips[i][1], n.interfaces[i].ip) << ips[i][0];
    }
    ASSERT_EQ(2, n.link_count);
    EXPECT_STREQ("94:83:c4:xx:xx:xx", n.links[0].mac);
    EXPECT_STREQ("", n.links[1].mac);
    ASSERT_EQ(1, n.traffic_count);
    EXPECT_STREQ("eth0", n.traffic[0].interface);
    EXPECT_EQ(42, n.traffic[0].rx_bytes);
    EXPECT_STREQ("192.168.1.20 dev br-lan lladdr 3c:22:fb:xx:xx:xx REACHABLE\n"
                 "203.0.x.x dev lan3 lladdr 00:11:22:xx:xx:xx REACHABLE",
                 n.arp);
    EXPECT_STREQ("Access Point: 94:83:C4:xx:xx:xx", n.wifi);
    EXPECT_STREQ("203.0.x.x/29", n.routes[0].destination);
    EXPECT_STREQ("203.0.x.x", n.routes[1].gateway);
}

TEST(tarvona_diag_report_clean, ConfigurationsByKindAndEachHiddenValueEverywhere) {
    fixture fx;
    fx.r->flags.svc_log = 1;
    copy_text(fx.facts->firewall, "config zone\n\toption name 'wan'\n\tlist network 'isp2'\n");
    copy_text(fx.facts->network, "config interface 'isp2'\n\toption device 'lan3'\n"
                                 "\toption ipaddr '203.0.113.66'\n");
    service_entry& net = fx.service("network", {config_text::uci, "network"},
                                    "config interface 'wan'\n\toption password 'pppoe-pass'\n"
                                    "\toption username 'alice-pppoe'\n");
    service_entry& sb = fx.service(
        "sing-box", {config_text::json, nullptr},
        R"({"outbounds":[{"type":"vless","server":"vless.example.net","uuid":"uuid-0001"}]})");
    service_entry& cron = fx.service("crond", {config_text::raw, nullptr},
                                     "0 4 * * * curl https://u-ddns:p-ddns@dyn.example/update\n");
    service_entry& podkop =
        fx.service("podkop", {config_text::uci, "podkop"},
                   "config section 'main'\n\toption server 'podkop.example.org'\n");
    copy_text(fx.r->log,
              "pppd: user alice-pppoe up, dial vless.example.net and podkop.example.org\n"
              "hotplug: ifup isp2 (lan3) ip 203.0.113.66 u-ddns\n"
              "outbound/trojan[sub]: dial tcp 45.137.21.9:443: timeout\n");
    copy_text(fx.r->network.nftables, "set proxy_servers {\n\telements = { 45.137.21.9 }\n}\n");
    fx.clean();

    EXPECT_STREQ("config interface 'wan'\n\toption password '***'\n\toption username '***'\n",
                 net.config);
    EXPECT_EQ(std::string::npos, std::string(sb.config).find("example"));
    EXPECT_NE(std::string::npos, std::string(sb.config).find('\n')) << "pretty-printed";
    EXPECT_STREQ("0 4 * * * curl https://***@dyn.example/update\n", cron.config);
    EXPECT_STREQ("config section 'main'\n\toption server '***'\n", podkop.config);
    EXPECT_STREQ("pppd: user *** up, dial *** and ***\n"
                 "hotplug: ifup isp2 (lan3) ip 203.0.x.x ***\n"
                 "outbound/trojan[sub]: dial tcp 45.137.x.x:443: timeout\n",
                 fx.r->log);
    EXPECT_STREQ("set proxy_servers {\n\telements = { 45.137.x.x }\n}\n", fx.r->network.nftables);
}

TEST(tarvona_diag_report_clean, SystemTestsOnlyHoldNothingToMask) {
    fixture fx;
    fx.r->flags = test_flags{};
    fx.r->flags.sys_time = 1;
    fx.iface(fx.r->network.interfaces, fx.r->network.interface_count, "lo", "127.0.0.1/8");
    fx.clean();
    EXPECT_EQ(1, fx.r->network.interface_count);
}

} // namespace
} // namespace tarvona_diag
