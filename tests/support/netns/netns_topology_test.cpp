// Named namespaces live exactly as long as their maker: removed when the topology goes, when a step of
// its building fails, when the making process is killed, and by the next run when both were missed.
#include "NetnsTestSkip.h"
#include "NetnsTopology.h"

#include <ChildProcess.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

using veltrano::test::NetnsTopology;

bool exists(const std::string& name) {
    return std::filesystem::exists("/run/netns/" + name);
}

bool hasEtc(const std::string& name) {
    return std::filesystem::exists("/etc/netns/" + name);
}

TEST(NetnsTopologyTest, NamespacesGetTheirOwnFilesAndGoWithTheTopology) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    std::string a;
    std::string b;
    {
        NetnsTopology topology;
        topology.add("left", {"198.51.100.1 rendezvous.test"});
        topology.add("right");
        a = topology.name("left");
        b = topology.name("right");
        EXPECT_EQ(a, NetnsTopology::prefix() + "left");
        ASSERT_TRUE(exists(a));
        topology.link("left", "v0", "right", "v1");
        topology.ip("left", "addr add 192.0.2.1/24 dev v0");
        topology.ip("right", "addr add 192.0.2.2/24 dev v1");
        EXPECT_NE(topology.exec("left", "ip -o addr show dev v0").find("192.0.2.1/24"), std::string::npos);
        EXPECT_NE(topology.exec("right", "ip route get 192.0.2.1").find("dev v1"), std::string::npos);
        // The files of the namespace replace the host's inside it only.
        EXPECT_NE(topology.exec("left", "cat /etc/hosts").find("rendezvous.test"), std::string::npos);
        EXPECT_EQ(topology.exec("right", "cat /etc/hosts").find("rendezvous.test"), std::string::npos);
        EXPECT_NE(topology.exec("left", "cat /etc/resolv.conf").find("nameserver 127.0.0.1"),
                  std::string::npos);
        std::string host_hosts;
        veltrano::test::runShell("cat /etc/hosts", &host_hosts);
        EXPECT_EQ(host_hosts.find("rendezvous.test"), std::string::npos);
        // The links live inside the namespaces only.
        std::string host_links;
        veltrano::test::runShell("ip -o link show", &host_links);
        EXPECT_EQ(host_links.find(" v0@"), std::string::npos) << host_links;
        EXPECT_THROW(topology.add("left"), std::invalid_argument);
        EXPECT_THROW(topology.add("bad name"), std::invalid_argument);
        EXPECT_THROW(topology.ip("left", "link add v0 type veth peer name v9"), std::runtime_error)
            << "a failed step is an error with its command";
    }
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(hasEtc(a));
    EXPECT_FALSE(hasEtc(b));
}

TEST(NetnsTopologyTest, ProcessesInsideDoNotOutliveTheTopology) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    pid_t inside = -1;
    {
        NetnsTopology topology;
        topology.add("busy");
        // A process started in the namespace and left running by its starter.
        const std::string out = topology.exec("busy", "sleep 600 >/dev/null 2>&1 & echo $!");
        inside = static_cast<pid_t>(std::stol(out));
        ASSERT_GT(inside, 0);
        EXPECT_EQ(kill(inside, 0), 0);
    }
    EXPECT_TRUE(
        VELTRANO::TestLoopback::waitUntil([&] { return kill(inside, 0) != 0; }, std::chrono::seconds(10)));
}

TEST(NetnsTopologyTest, AKilledMakerLeavesNoNamespaceAndStaleOnesAreSwept) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    std::string name;
    int holder_pid = 0;
    {
        veltrano::test::ChildProcess holder({NETNS_TOPOLOGY_HOLDER, "-"});
        ASSERT_TRUE(holder.waitForOutput("made ")) << holder.output();
        std::istringstream words(holder.output().substr(holder.output().find("made ")));
        std::string tag;
        words >> tag >> name;
        ASSERT_TRUE(exists(name)) << name;
        // "vtn-<pid>-held": kill the maker the way a time-out does, without a chance to clean up.
        holder_pid = std::stoi(name.substr(4, name.find('-', 4) - 4));
        ASSERT_EQ(kill(holder_pid, SIGKILL), 0);
    }
    EXPECT_TRUE(VELTRANO::TestLoopback::waitUntil([&] { return !exists(name) && !hasEtc(name); },
                                                  std::chrono::seconds(20)))
        << name << " outlived its killed maker";

    // A namespace whose maker is gone and whose watcher never ran: the next topology removes it.
    const std::string stale = "vtn-" + std::to_string(holder_pid) + "-stale";
    ASSERT_EQ(veltrano::test::runShell("ip netns add " + stale), 0);
    ASSERT_TRUE(exists(stale));
    NetnsTopology next;
    EXPECT_FALSE(exists(stale));
    // Our own live namespaces are never swept.
    next.add("mine");
    EXPECT_EQ(NetnsTopology::sweepStale(), 0);
    EXPECT_TRUE(exists(next.name("mine")));
}

}  // namespace
