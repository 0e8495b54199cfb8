// The reader against an independent JSON library on a table of cases in the
// manner of a public parsing test suite: must accept (the values must agree),
// must refuse, and implementation-defined (either, but no crash or leak). The
// writer's protocol texts against Python's json.dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bluetooth/u_bluetooth_spira.h"
#include "bluetooth/u_json_decoder.h"

namespace {

using nlohmann::json;

// Compares a node's value (its own type and slots) with the peer's value.
::testing::AssertionResult Same(JSON_decoder node, const json& v, const std::string& path)
{
    const JSON_type_t t = JSON_util_get_type(node);
    auto fail = [&](const std::string& why) { return ::testing::AssertionFailure() << path << ": " << why; };
    switch (v.type()) {
    case json::value_t::object: {
        if (t != JSON_TYPE_OBJECT || JSON_util_get_child_count(node) != (int)v.size())
            return fail("object shape");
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
        return t == JSON_TYPE_REAL && JSON_util_get_real(node) == v.get<double>() ? ::testing::AssertionSuccess()
                                                                                  : fail("real");
    case json::value_t::boolean:
        return t == (v.get<bool>() ? JSON_TYPE_BOOLEAN_TRUE : JSON_TYPE_BOOLEAN_FALSE) ? ::testing::AssertionSuccess()
                                                                                        : fail("boolean");
    case json::value_t::null:
        return t == JSON_TYPE_NULL ? ::testing::AssertionSuccess() : fail("null");
    default:
        return fail("peer type");
    }
}

struct Case {
    char verdict; // 'y' accept, 'n' refuse, 'i' either
    const char* name;
    std::string text;
};

const Case kCases[] = {
    {'y', "empty object", "{}"},
    {'y', "empty array", "[]"},
    {'y', "nested empties", R"({"a":{},"b":[],"c":[[],{}]})"},
    {'y', "all scalars", R"({"s":"x","i":-12,"u":18446744073709551615,"r":2.5,"t":true,"f":false,"n":null})"},
    {'y', "number forms", "[0,-0,1e3,1E+2,1e-2,-1.5e-3,0.5,123456789012,-9223372036854775808]"},
    {'y', "escapes", R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20ac","\ud83d\ude00"])"},
    {'y', "raw utf-8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
    {'y', "whitespace", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n "},
    {'y', "deep arrays", std::string(150, '[') + std::string(150, ']')},
    {'y', "object in array", R"([{"a":1},{"b":[2,{"c":3}]}])"},
    {'y', "DEL in string", "[\"\x7F\"]"},
    {'y', "empty key", R"({"":1})"},
    {'n', "empty text", ""},

    {'n', "unclosed object", R"({"a":1)"},
    {'n', "unclosed array", "[1,2"},
    {'n', "trailing comma object", R"({"a":1,})"},
    {'n', "trailing comma array", "[1,]"},
    {'n', "leading comma", "[,1]"},
    {'n', "double comma", "[1,,2]"},
    {'n', "single quotes", "['a']"},
    {'n', "unquoted key", "{a:1}"},
    {'n', "missing colon", R"({"a" 1})"},
    {'n', "missing value", R"({"a":})"},
    {'n', "two roots", "{}{}"},
    {'n', "trailing garbage", "[1]x"},
    {'n', "tru", "[tru]"},
    {'n', "True", "[True]"},
    {'n', "nul", "[nul]"},
    {'n', "NaN", "[NaN]"},
    {'n', "Infinity", "[Infinity]"},
    {'n', "leading zero", "[01]"},
    {'n', "plus sign", "[+1]"},
    {'n', "bare point", "[.5]"},
    {'n', "trailing point", "[1.]"},
    {'n', "bare exponent", "[1e]"},
    {'n', "hex", "[0x1]"},
    {'n', "raw tab in string", "[\"a\tb\"]"},
    {'n', "raw newline in string", "[\"a\nb\"]"},
    {'n', "control in string", std::string("[\"a\x01") + "b\"]"},
    {'n', "bad escape", R"(["\x"])"},
    {'n', "short unicode escape", R"(["\u12"])"},
    {'n', "unclosed string", "[\"abc]"},
    {'n', "comment", "[1]//c"},
    {'i', "too deep", std::string(300, '[') + std::string(300, ']')},
    {'i', "bare scalar", "1"},
    {'i', "huge integer", "[18446744073709551616]"},
    {'i', "huge exponent", "[1e400]"},
    {'i', "lone high surrogate", R"(["\ud800"])"},
    {'i', "lone low surrogate", R"(["\udc00x"])"},
    {'i', "duplicate keys", R"({"a":1,"a":2})"},
    {'i', "invalid utf-8", "[\"\xFF\xFE\"]"},
    {'i', "long key", "{\"" + std::string(100, 'k') + "\":1}"},
};

TEST(JsonConformance, CaseTableAgainstAPeer)
{
    for (const Case& c : kCases) {
        JSON_decoder root = new_JSON_decoder(c.text.c_str());
        if (c.verdict == 'y') {
            json peer = json::parse(c.text);
            ASSERT_NE(root, nullptr) << c.name;
            EXPECT_TRUE(Same(root, peer, "$")) << c.name;
        } else if (c.verdict == 'n') {
            EXPECT_EQ(root, nullptr) << c.name;
            EXPECT_FALSE(json::accept(c.text)) << c.name << " (the peer accepts it)";
        }
        JSON_decoder_done(root);
    }
}

// Python's json.dumps of each text, in one interpreter run.
std::vector<std::string> PythonDumps(const std::vector<std::string>& texts)
{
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
    m.u32MsgId = 4000000000u;
    m.eMsgType = spiraMsgRsp;
    m.eSpiraMethod = spiraMethodGetDeviceInfo;
    m.eSpiraResult = spiraResultNoMoreDevices;
    spiraParams& p = m.sSpiraParams;
    p.eSpiraParamMask = spiraParamMaskGetDeviceInfoRsp;
    p.tBdMacAddress = {1, 2, 3, 4, 5, 0xAB};
    p.ePeerType = spiraPeerTypeSpira;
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
    auth.sSpiraParams.u64AuthData = 18446744073709551615ULL;
    spiraMessage nullOut = m;
    nullOut.sSpiraParams.eSpiraParamMask = spiraParamMaskNone;
    std::vector<std::string> texts;
    for (spiraMessage* msg : {&m, &auth, &nullOut}) {
        U8 buf[4096];
        const int n = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(msg, buf, sizeof buf);
        ASSERT_GT(n, 0);
        texts.emplace_back((const char*)buf, (size_t)n);
    }
    EXPECT_NE(texts[0].find("\"version\" : -1200"), std::string::npos);
    EXPECT_EQ(PythonDumps(texts), texts);
}

} // namespace
