// The network fixture itself: tests run with loopback as their only interface, and a server started on a free port
// answers there and is gone after Stop().
#include "support/server_process.h"

#include <gtest/gtest.h>
#include <net/if.h>

using namespace qvtest;

TEST(NetworkSandbox, OnlyLoopbackExists)
{
    struct if_nameindex* names = if_nameindex();
    ASSERT_NE(names, nullptr);
    std::vector<std::string> found;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n) found.push_back(n->if_name);
    if_freenameindex(names);
    EXPECT_EQ(found, std::vector<std::string>{"lo"});
}

TEST(NetworkSandbox, ServerStartsAnswersAndStops)
{
    std::string python = FindProgram("python3");
    ASSERT_FALSE(python.empty());
    TTempFolder dir;
    ASSERT_TRUE(WriteFile(dir / "a.txt", "hello"));
    int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    TServerProcess server;
    ASSERT_TRUE(server.Start({python, "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir.Path(),
                              std::to_string(port)}));
    EXPECT_TRUE(WaitForPort("127.0.0.1", port));
    server.Stop();
    EXPECT_FALSE(WaitForPort("127.0.0.1", port, std::chrono::milliseconds(200)));
}
