/*
 * Merges the GoogleTest reports that separate per-suite processes write into one report for the
 * run, in XML or JSON. The constructor takes the format and the final path from the --gtest_output
 * value, and FlagFor points each suite's process at its own report in the scratch folder. Add
 * reads that report, removes it and splits it into totals, other top-level values and a body; when
 * the report is missing or unreadable, it builds a failed suite in its place. Write sums the
 * totals, keeps the first value of each other key and joins the bodies, in the order the parts
 * were added.
 */
#include "tests/support/SuiteReports.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace
{
namespace fs = std::filesystem;

// Parses in base 10: trailing text is ignored, and text with no number gives 0.
long Whole(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Seconds as GoogleTest writes them ("0.012"), in milliseconds.
long Milliseconds(const std::string& seconds)
{
    // "0.012" becomes 0.012 × 1000, rounded to 12. Unparseable text gives 0.
    return std::lround(std::strtod(seconds.c_str(), nullptr) * 1000.0);
}

// Milliseconds in seconds, as GoogleTest writes them.
std::string Seconds(long ms)
{
    std::ostringstream text;
    // The stream's default precision of six significant digits applies: 1500 prints "1.5", 0
    // prints "0" and 1234567 prints "1234.57".
    text << double(ms) * 1e-3;
    return text.str();
}

// Now, as GoogleTest writes a timestamp: in XML, local time to the millisecond; in JSON, to the second.
std::string Timestamp(bool bJson)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The millisecond part of the current second, always 0–999, taken from the same instant as the
    // seconds.
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local = {};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char withMs[80];
    // With 7 ms, the XML form ends ":03.007". The JSON form drops the milliseconds and appends
    // 'Z'.
    std::snprintf(withMs, sizeof withMs, bJson ? "%sZ" : "%s.%03ld", text, ms);
    return withMs;
}

// Escapes text for a double-quoted attribute. A newline is written as a character reference
// because XML turns a literal newline in an attribute value into a space.
std::string XmlAttributeText(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        case '\n': escaped += "&#x0A;"; break;
        default: escaped += c;
        }
    return escaped;
}

std::string XmlCData(const std::string& text)
{
    std::string data = "<![CDATA[";
    for (size_t at = 0;;)
    {
        const size_t end = text.find("]]>", at);
        if (end == std::string::npos)
        {
            data += text.substr(at);
            break;
        }
        // A CDATA section cannot contain "]]>", so each occurrence is split after its "]]". For
        // example, "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
        data += text.substr(at, end + 2 - at) + "]]><![CDATA[";
        at = end + 2;
    }
    return data + "]]>";
}

std::string JsonString(const std::string& text)
{
    std::string escaped = "\"";
    for (const char c : text)
        switch (c)
        {
        case '"': escaped += "\\\""; break;
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
                escaped += code;
            }
            else
                escaped += c;
        }
    return escaped + "\"";
}

// Returns false only when the file cannot be opened; an empty file gives empty text and true.
bool ReadFile(const fs::path& file, std::string& text)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::stringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}
} // namespace

SuiteReports::SuiteReports(const std::string& output, const std::string& program, const fs::path& startedIn,
                           fs::path scratch)
    : m_scratch(std::move(scratch))
{
    // As GoogleTest names the file (UnitTestOptions::GetAbsolutePathToOutputFile).
    const size_t colon = output.find(':');
    const std::string format = output.substr(0, colon);
    // Any other format, including a value with no colon that is neither "xml" nor "json", leaves
    // m_format empty, so Asked() is false.
    if (format != "xml" && format != "json")
        return;
    m_format = format;
    if (colon == std::string::npos)
    {
        m_path = startedIn / ("test_detail." + format);
        return;
    }
    const std::string named = output.substr(colon + 1);
    // "xml:out/r.xml" is resolved from startedIn, giving startedIn/out/r.xml. An absolute name is
    // used as it stands.
    const fs::path path = fs::path(named).is_absolute() ? fs::path(named) : startedIn / named;
    // An empty name, as in "xml:", or one ending in '/' names a folder.
    if (!named.empty() && named.back() != '/')
    {
        m_path = path;
        return;
    }
    // A folder: the program's name, numbered after the first that is taken.
    const std::string base = fs::path(program).filename().string();
    // Tries "<program>.xml", then "<program>_1.xml", "<program>_2.xml" and so on. A path whose
    // existence check fails counts as free.
    for (int n = 0;; ++n)
    {
        m_path = path / (base + (n == 0 ? "" : "_" + std::to_string(n)) + "." + format);
        std::error_code error;
        if (!fs::exists(m_path, error))
            return;
    }
}

fs::path SuiteReports::ReportOf(size_t n) const
{
    // For n = 3 in XML, this is "<scratch>/suite-report-3.xml".
    return m_scratch / ("suite-report-" + std::to_string(n) + "." + m_format);
}

std::string SuiteReports::FlagFor(size_t n) const
{
    // The flag names a file rather than a folder, so the suite's process writes exactly to the
    // path that ReportOf(n) later reads.
    return "--gtest_output=" + m_format + ":" + ReportOf(n).string();
}

bool SuiteReports::Add(size_t n, const std::string& suite, const std::vector<std::string>& tests,
                       const std::string& failure)
{
    Part part;
    std::string text;
    // Parsing is tried only after the file is read, and with the parser for the run's format.
    const bool bRead = ReadFile(ReportOf(n), text) && (m_format == "json" ? ReadJson(text, part) : ReadXml(text, part));
    std::error_code ignored;
    // The scratch report is deleted whether or not it parsed, and errors are ignored, so each
    // report is read at most once.
    fs::remove(ReportOf(n), ignored);
    if (!bRead)
    {
        // Without a readable report, every selected test of the suite is counted as failed, with a
        // message that says whether the process also failed.
        m_parts.push_back(
            Failed(suite, tests,
                   suite + "'s process " +
                       (failure.empty() ? "wrote no report" : "ended (" + failure + ") before it wrote its report")));
        return false;
    }
    m_parts.push_back(std::move(part));
    // When the process failed but its report shows no failure, an extra NonTestSuiteFailure part
    // is added so the run's totals still count a failure. The call still returns true because the
    // report was read.
    if (!failure.empty() && m_parts.back().totals.failures == 0)
        m_parts.push_back(
            Failed(suite, {}, suite + "'s process ended (" + failure + ") after its report of no failure"));
    return true;
}

bool SuiteReports::ReadXml(const std::string& text, Part& part) const
{
    const std::string top = "<testsuites";
    // Requires a start tag with attributes. The closing tag is taken as the last one, so the
    // nested testsuite elements lie between the two.
    const size_t begin = text.find(top + " ");
    const size_t end = begin == std::string::npos ? begin : text.find('>', begin);
    const size_t close = text.rfind("</testsuites>");
    if (end == std::string::npos || close == std::string::npos || close < end)
        return false;
    // The attributes: name="value" apart by spaces.
    for (size_t at = begin + top.size();;)
    {
        // When no non-space character is left, npos is also at least end, which ends the loop.
        at = text.find_first_not_of(' ', at);
        if (at >= end)
            break;
        const size_t equals = text.find("=\"", at);
        const size_t quote = equals == std::string::npos ? equals : text.find('"', equals + 2);
        // Assumes that attribute values hold no '"' or '>'. A quote found past the start tag means
        // the tag could not be split into attributes.
        if (quote == std::string::npos || quote > end)
            return false;
        // Values are kept as written, still XML-escaped, and Write copies them out unchanged.
        const std::string name = text.substr(at, equals - at), value = text.substr(equals + 2, quote - equals - 2);
        at = quote + 1;
        part.Take(name, value);
    }
    // The body runs from just after the start tag to the closing tag, keeping its final newline.
    // Write concatenates bodies directly and then appends "</testsuites>".
    part.body = text.substr(end + 1, close - end - 1);
    if (!part.body.empty() && part.body.front() == '\n')
        part.body.erase(0, 1);
    return true;
}

void SuiteReports::Part::Take(const std::string& name, const std::string& value)
{
    // A total that is missing keeps its default of 0.
    if (name == "tests")
        totals.tests = Whole(value);
    else if (name == "failures")
        totals.failures = Whole(value);
    else if (name == "disabled")
        totals.disabled = Whole(value);
    else if (name == "errors")
        totals.errors = Whole(value);
    else if (name == "time")
        totals.ms = Milliseconds(value);
    else if (name != "name")
        others.emplace_back(name, value);
}

bool SuiteReports::ReadJson(const std::string& text, Part& part) const
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    size_t open = 0, close = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "  \"testsuites\": [" && open == 0)
            open = i;
        else if (lines[i] == "  ]")
            close = i;
    if (lines.empty() || lines[0] != "{" || open == 0 || close < open)
        return false;
    for (size_t i = 1; i < open; ++i)
    {
        const std::string& line = lines[i];
        const size_t colon = line.find("\": ");
        // Every line before the list must be a top-level key indented two spaces, as in `
        // "tests": 3,`.
        if (line.rfind("  \"", 0) != 0 || colon == std::string::npos)
            return false;
        const std::string name = line.substr(3, colon - 3);
        std::string value = line.substr(colon + 3);
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        if (name == "time") // "0.012s"
            value = value.substr(value.empty() ? 0 : 1);
        part.Take(name, value);
    }
    for (size_t i = open + 1; i < close; ++i)
        part.body += (i == open + 1 ? "" : "\n") + lines[i];
    return true;
}

SuiteReports::Part SuiteReports::Failed(const std::string& suite, const std::vector<std::string>& tests,
                                        const std::string& message) const
{
    const bool bJson = m_format == "json";
    const std::string timestamp = Timestamp(bJson);
    // No tests: a failure outside them, as GoogleTest reports one.
    const std::string name = tests.empty() ? "NonTestSuiteFailure" : suite;
    // With no tests, the suite holds a single test with an empty name, so the counts are 1.
    const std::vector<std::string> cases = tests.empty() ? std::vector<std::string>{""} : tests;
    Part part;
    part.totals.tests = part.totals.failures = long(cases.size());
    // In JSON the timestamp is stored quoted, matching how ReadJson keeps values. Write uses it
    // only when this is the first part that has a timestamp.
    part.others.emplace_back("timestamp", bJson ? JsonString(timestamp) : timestamp);
    const std::string count = std::to_string(cases.size());
    std::string& body = part.body;
    if (!bJson)
    {
        // The indentation and final newline match the bodies that ReadXml extracts, so Write can
        // concatenate either kind.
        body = "  <testsuite name=\"" + XmlAttributeText(name) + "\" tests=\"" + count + "\" failures=\"" + count +
               "\" disabled=\"0\" skipped=\"0\" errors=\"0\" time=\"0\" timestamp=\"" + timestamp + "\">\n";
        for (const std::string& test : cases)
            body += "    <testcase name=\"" + XmlAttributeText(test) +
                    "\" status=\"run\" result=\"completed\" time=\"0\" timestamp=\"" + timestamp + "\" classname=\"" +
                    XmlAttributeText(suite) + "\">\n      <failure message=\"" + XmlAttributeText(message) +
                    "\" type=\"\">" + XmlCData(message) + "</failure>\n    </testcase>\n";
        body += "  </testsuite>\n";
        return part;
    }
    // The four-space indentation and the lack of a final newline match the bodies that ReadJson
    // extracts.
    body = "    {\n      \"name\": " + JsonString(name) + ",\n      \"tests\": " + count +
           ",\n      \"failures\": " + count +
           ",\n      \"disabled\": 0,\n      \"skipped\": 0,\n      \"errors\": 0,\n      \"time\": \"0s\",\n"
           "      \"timestamp\": " +
           JsonString(timestamp) + ",\n      \"testsuite\": [\n";
    for (size_t i = 0; i < cases.size(); ++i)
        body += std::string(i == 0 ? "" : ",\n") + "        {\n          \"name\": " + JsonString(cases[i]) +
                ",\n          \"status\": \"RUN\",\n          \"result\": \"COMPLETED\",\n          \"timestamp\": " +
                JsonString(timestamp) +
                ",\n          \"time\": \"0s\",\n          \"classname\": " + JsonString(suite) +
                ",\n          \"failures\": [\n            {\n              \"failure\": " + JsonString(message) +
                ",\n              \"type\": \"\"\n            }\n          ]\n        }";
    body += "\n      ]\n    }";
    return part;
}

bool SuiteReports::Write() const
{
    Totals totals;
    std::vector<std::pair<std::string, std::string>> others;
    for (const Part& part : m_parts)
    {
        totals.tests += part.totals.tests;
        totals.failures += part.totals.failures;
        totals.disabled += part.totals.disabled;
        totals.errors += part.totals.errors;
        totals.ms += part.totals.ms;
        // The first suite's timestamp (the run's start) and the values that first hold a property.
        for (const auto& other : part.others)
        {
            // The first part that has a key wins. The run's timestamp is therefore the earliest
            // part's, and later values for the same key are dropped.
            bool bKnown = false;
            for (const auto& known : others)
                bKnown = bKnown || known.first == other.first;
            if (!bKnown)
                others.push_back(other);
        }
    }
    std::ostringstream text;
    if (m_format == "json")
    {
        text << "{\n  \"tests\": " << totals.tests << ",\n  \"failures\": " << totals.failures
             << ",\n  \"disabled\": " << totals.disabled << ",\n  \"errors\": " << totals.errors << ",\n";
        for (const auto& [name, value] : others)
            if (name == "random_seed" || name == "timestamp")
                text << "  \"" << name << "\": " << value << ",\n";
        // The time is the sum of the suites' times, not the run's elapsed time.
        text << "  \"time\": \"" << Seconds(totals.ms) << "s\"";
        for (const auto& [name, value] : others)
            if (name != "random_seed" && name != "timestamp")
                text << ",\n  \"" << name << "\": " << value;
        text << ",\n  \"name\": \"AllTests\",\n  \"testsuites\": [\n";
        for (size_t i = 0; i < m_parts.size(); ++i)
            text << (i == 0 ? "" : ",\n") << m_parts[i].body;
        text << "\n  ]\n}\n";
    }
    else
    {
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" << totals.tests << "\" failures=\""
             << totals.failures << "\" disabled=\"" << totals.disabled << "\" errors=\"" << totals.errors
             << "\" time=\"" << Seconds(totals.ms) << "\"";
        for (const auto& [name, value] : others)
            text << " " << name << "=\"" << value << "\"";
        text << " name=\"AllTests\">\n";
        for (const Part& part : m_parts)
            text << part.body;
        text << "</testsuites>\n";
    }
    std::error_code error;
    if (m_path.has_parent_path())
        fs::create_directories(m_path.parent_path(), error);
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    // The stream is checked after close so that a failure to flush the last data is also reported.
    if (!out)
    {
        std::fprintf(stderr, "cannot write the run's report %s\n", m_path.c_str());
        return false;
    }
    return true;
}
