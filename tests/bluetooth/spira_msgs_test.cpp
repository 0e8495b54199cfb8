// Messages written by tools/spira_msgs.py from the vocabulary tables: every
// method in every type it allows parses to its method, type and parameter set,
// frames whole and composes back to its own bytes; every refusal class is
// refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "bluetooth/u_bluetooth_spira.h"
#include "support/t_support.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(SpiraGenerated, EveryMethodAndTypeAndEveryRefusal)
{
    const tsupport::TempTree made("spira-msgs");
    const std::string& dir = made.path;
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_SPIRA_MSGS_PY + " " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    std::ifstream table(dir + "/cases.tsv");
    std::string line;
    std::set<std::string> methods;
    int good = 0, bad = 0;
    spiraAddress from = {};
    from.nChannel = 2;
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string name, verdict, method, type;
        int mask = 0;
        row >> name >> verdict >> method >> type;
        if (verdict == "good")
            row >> mask;
        const std::string text = ReadAll(dir + "/" + name + ".json");
        ASSERT_FALSE(text.empty()) << name;
        spiraMessage m;
        const int rc = U_BLUETOOTH_SPIRA_nParseSpiraMessage(&from, (const U8*)text.c_str(), (int)text.size(), &m);
        if (verdict == "bad") {
            bad++;
            EXPECT_EQ(rc, -1) << name;
            continue;
        }
        good++;
        methods.insert(method);
        ASSERT_EQ(rc, 0) << name;
        EXPECT_STREQ(U_BLUETOOTH_SPIRA_pcComposeSpiraMethod(m.eSpiraMethod), method.c_str()) << name;
        EXPECT_STREQ(U_BLUETOOTH_SPIRA_pcComposeSpiraMsg(m.eMsgType), type.c_str()) << name;
        EXPECT_EQ(m.sSpiraParams.eSpiraParamMask, mask) << name;
        EXPECT_EQ(U_BLUETOOTH_SPIRA_eExpectedParamMask(m.eSpiraMethod, m.eMsgType), mask) << name;

        int start = -1, size = -1;
        EXPECT_TRUE(U_BLUETOOTH_SPIRA_bCompleteSpiraMessage((const U8*)text.data(), (int)text.size(), &start, &size));
        EXPECT_EQ(start, 0) << name;
        EXPECT_EQ(size, (int)text.size() - 1) << name; // all but the closing line feed

        U8 buf[SPIRA_RECEIVE_BUFFER_SIZE];
        const int n = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(&m, buf, sizeof buf);
        ASSERT_GT(n, 0) << name;
        EXPECT_EQ(std::string((const char*)buf, (size_t)n), text) << name;
    }
    // 27 methods, each as command, response and NAK, five of them as notifications too.
    EXPECT_EQ(methods.size(), 27u);
    EXPECT_EQ(good, 27 * 3 + 5);
    EXPECT_GE(bad, 40);
}

} // namespace
