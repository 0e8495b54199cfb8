// The reader against Python's json module and an independent JSON library on
// a table of cases in the manner of a public parsing test suite: must accept
// (the values must agree), must refuse, and implementation-defined (either,
// but no crash or leak). The writer's protocol texts against Python's
// json.dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bluetooth/u_bluetooth_spira.h"
#include "bluetooth/u_json_decoder.h"
#include "support/t_support.h"

namespace {

using nlohmann::json;

// Compares a node's value (its own type and slots) with the peer's value.
::testing::AssertionResult Same(JSON_decoder node, const json& v, const std::string& path)
{
    // Recurses by the peer's type: objects and arrays must first match in kind and member count,
    // then each child is compared under a path such as $.a[2] that names the first mismatch.
    const JSON_type_t t = JSON_util_get_type(node);
    auto fail = [&](const std::string& why) { return ::testing::AssertionFailure() << path << ": " << why; };
    switch (v.type()) {
    case json::value_t::object: {
        // A duplicated key leaves the peer with fewer members than the node has children, so such
        // a case fails here as an object shape.
        if (t != JSON_TYPE_OBJECT || JSON_util_get_child_count(node) != (int)v.size())
            return fail("object shape");
        // Keys are looked up by name, so member order does not matter.
        for (int i = 0; i < JSON_util_get_child_count(node); i++) {
            JSON_decoder c = JSON_util_get_child(node, i);
            if (!v.contains(JSON_util_get_key(c)))
                return fail(std::string("no key ") + JSON_util_get_key(c));
            auto r = Same(c, v.at(JSON_util_get_key(c)), path + "." + JSON_util_get_key(c));
            if (!r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case json::value_t::array: {
        if (t != JSON_TYPE_ARRAY || JSON_util_get_child_count(node) != (int)v.size())
            return fail("array shape");
        for (int i = 0; i < JSON_util_get_child_count(node); i++) {
            auto r = Same(JSON_util_get_child(node, i), v[(size_t)i], path + "[" + std::to_string(i) + "]");
            if (!r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    case json::value_t::string:
        return t == JSON_TYPE_STRING && v.get<std::string>() == JSON_util_get_string(node) ? ::testing::AssertionSuccess()
                                                                                             : fail("string");
    case json::value_t::number_integer:
        return t == JSON_TYPE_INT && (S64)JSON_util_get_int64(node) == v.get<S64>() ? ::testing::AssertionSuccess()
                                                                                    : fail("integer");
    case json::value_t::number_unsigned:
        return t == JSON_TYPE_INT && JSON_util_get_int64(node) == v.get<U64>() ? ::testing::AssertionSuccess()
                                                                               : fail("unsigned");
    case json::value_t::number_float:
        // Reals compare with == and no tolerance, so the reader's conversion must give the same
        // double as the peer's.
        return t == JSON_TYPE_REAL && JSON_util_get_real(node) == v.get<double>() ? ::testing::AssertionSuccess()
                                                                                  : fail("real");
    case json::value_t::boolean:
        return t == (v.get<bool>() ? JSON_TYPE_BOOLEAN_TRUE : JSON_TYPE_BOOLEAN_FALSE) ? ::testing::AssertionSuccess()
                                                                                        : fail("boolean");
    case json::value_t::null:
        return t == JSON_TYPE_NULL ? ::testing::AssertionSuccess() : fail("null");
    // Other peer kinds, such as binary or discarded values, count as mismatches.
    default:
        return fail("peer type");
    }
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The case table of tools/json_cases.py: accepted texts must give Python's
// values (and the second peer's), refused ones are refused by both readers,
// and the implementation-defined ones only must not crash or leak.
TEST(JsonConformance, CaseTableAgainstAPeer)
{
    const tsupport::TempTree made("json-cases");
    const std::string& dir = made.path;
    // The script writes cases.tsv and one .json per case into the temporary folder, plus the
    // .expect files read for accepted cases; a non-zero exit stops the test.
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_JSON_CASES_PY + " " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream table(dir + "/cases.tsv");
    std::string line;
    int counts[3] = {};
    while (std::getline(table, line)) {
        // Each row is file, tab, verdict, tab, name; the verdict is the single character after the
        // first tab.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        const std::string file = line.substr(0, tab1), name = line.substr(tab2 + 1);
        const char verdict = line[tab1 + 1];
        const std::string text = ReadAll(dir + "/" + file + ".json");
        JSON_decoder root = new_JSON_decoder(text.c_str());
        // For 'y', the reader must build a tree equal both to Python's value from the .expect file
        // and to the peer's parse of the same text.
        if (verdict == 'y') {
            counts[0]++;
            ASSERT_NE(root, nullptr) << name;
            EXPECT_TRUE(Same(root, json::parse(ReadAll(dir + "/" + file + ".expect")), "$")) << name << " (Python)";
            EXPECT_TRUE(Same(root, json::parse(text), "$")) << name;
        } else if (verdict == 'n') {
            // For 'n', the reader must return null and the peer must refuse the text too, so the
            // verdict is checked against both readers.
            counts[1]++;
            EXPECT_EQ(root, nullptr) << name;
            EXPECT_FALSE(json::accept(text)) << name << " (the peer accepts it)";
        } else {
            // Any other verdict is implementation-defined: the text is only parsed and released
            // here, so only a crash during those steps can fail it.
            counts[2]++;
        }
        // Released for every verdict, including refused texts where root is null.
        JSON_decoder_done(root);
    }
    // Minimum counts keep a short or empty table from passing with nothing checked.
    EXPECT_GT(counts[0], 15);
    EXPECT_GT(counts[1], 30);
    EXPECT_GT(counts[2], 5);
}

// Python's json.dumps of each text, in one interpreter run.
std::vector<std::string> PythonDumps(const std::vector<std::string>& texts)
{
    // Each text goes to its own mkstemp file; if one cannot be created the function returns an
    // empty list, which cannot equal the three composed texts.
    std::vector<std::string> paths;
    for (const std::string& t : texts) {
        char path[] = "/tmp/spira_dumpsXXXXXX";
        int fd = mkstemp(path);
        if (fd < 0)
            return {};
        FILE* f = fdopen(fd, "w");
        fputs(t.c_str(), f);
        fclose(f);
        paths.push_back(path);
    }
    // One interpreter loads every file and prints json.dumps with indent 3 and " : " between key
    // and value, each output followed by a line feed and a NUL so outputs can be split apart even
    // though they contain line feeds.
    std::string cmd = "python3 -c 'import json,sys\nfor a in sys.argv[1:]:\n"
                      " sys.stdout.write(json.dumps(json.load(open(a)), indent=3, separators=(\",\", \" : \")) + \"\\n\\0\")'";
    for (const std::string& p : paths)
        cmd += " " + p;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    for (const std::string& p : paths)
        remove(p.c_str());
    std::vector<std::string> result;
    size_t at = 0, end;
    // Splits at each NUL; any text after the last NUL is dropped, so a run with no output gives an
    // empty list.
    while ((end = out.find('\0', at)) != std::string::npos) {
        result.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

TEST(JsonConformance, ComposedTextsEqualPythonDumps)
{
    spiraMessage m = {};
    m.eSpiraHeaderMask = spiraHeaderMaskRsp;
    m.u32ApiVer = 1;
    // An id above the signed 32-bit range checks that the id is written as unsigned.
    m.u32MsgId = 4000000000u;
    m.eMsgType = spiraMsgRsp;
    m.eSpiraMethod = spiraMethodGetDeviceInfo;
    m.eSpiraResult = spiraResultNoMoreDevices;
    spiraParams& p = m.sSpiraParams;
    p.eSpiraParamMask = spiraParamMaskGetDeviceInfoRsp;
    p.tBdMacAddress = {1, 2, 3, 4, 5, 0xAB};
    p.ePeerType = spiraPeerTypeSpira;
    // Quote, backslash and tab in these strings must be escaped exactly as json.dumps escapes
    // them.
    strcpy(p.cDeviceName, "Bow \"one\"\\");
    strcpy(p.cSerialNumber, "S\t1");
    p.nVersion = -1200;
    p.bConnected = TRUE;
    p.nBattery = 80;
    p.eDesignation = spiraDesignationLeft;
    spiraMessage auth = m;
    auth.u32MsgId = 5;
    auth.eSpiraMethod = spiraMethodAuthChallenge;
    auth.eSpiraResult = spiraResultSuccess;
    auth.sSpiraParams.eSpiraParamMask = spiraParamMaskAuthChallengeRsp;
    // The largest U64 lies above the signed 64-bit range and must come out as the same unsigned
    // digits.
    auth.sSpiraParams.u64AuthData = 18446744073709551615ULL;
    spiraMessage nullOut = m;
    // The same message again, with no parameter mask.
    nullOut.sSpiraParams.eSpiraParamMask = spiraParamMaskNone;
    std::vector<std::string> texts;
    for (spiraMessage* msg : {&m, &auth, &nullOut}) {
        U8 buf[4096];
        const int n = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(msg, buf, sizeof buf);
        ASSERT_GT(n, 0);
        texts.emplace_back((const char*)buf, (size_t)n);
    }
    // Checks the " : " separator and the negative sign on their own, in addition to the full
    // comparison below.
    EXPECT_NE(texts[0].find("\"version\" : -1200"), std::string::npos);
    // Equality requires each composed text to end in exactly one line feed, as each Python output
    // does before its NUL.
    EXPECT_EQ(PythonDumps(texts), texts);
}

} // namespace
