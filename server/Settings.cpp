// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "Protocol.h"
#include "Relay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qserver {

namespace {

std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::optional<std::string> readFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool parseInt(const std::string& text, int min, int max, int* out)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return false;
    *out = value;
    return true;
}

std::vector<std::string> tokenLines(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (!line.empty() && line[0] != '#')
            tokens.push_back(line);
    }
    return tokens;
}

std::vector<std::string> tokenList(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// A secret file should not be readable by others; say so, without refusing.
void noteLooseMode(const std::string& path, const char* what, std::vector<std::string>* notes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        notes->push_back(std::string("⚠️ [Server] The ") + what + " file " + path +
                         " can be read by other users; chmod 600 it.");
}

std::string defaultConfigPath(const std::map<std::string, std::string>& env)
{
    auto it = env.find("XDG_CONFIG_HOME");
    if (it != env.end() && !it->second.empty() && it->second[0] == '/')
        return it->second + "/quorvel/server.conf";
    it = env.find("HOME");
    if (it != env.end() && !it->second.empty())
        return it->second + "/.config/quorvel/server.conf";
    return {};
}

std::string wrap(const std::string& text, size_t indent, size_t width)
{
    std::string out;
    std::string line;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// ---- the settings, one a row ----

struct Setting;
// Reads a value given for the setting into the settings (and the notes for start-up);
// returns what is wrong with it, or nothing.
using Read = std::string (*)(const Setting& setting, const std::string& value, ParseResult& r);
// A check that follows a setting's turn, given or not, against the settings read so far.
using Check = std::string (*)(ParseResult& r);

enum class Stage {
    Value,      // a value of its own, read in the first round
    Afterwards, // reads a file or is checked against other settings: read once the values are in
};

// One setting: its flag, environment variable and config-file key (any may be absent), the
// words of --help, and how its value is read.
struct Setting {
    const char* flag; // without the dashes
    const char* env;
    const char* key;
    const char* arg;
    const char* help;
    Read read = nullptr; // none: read before every other (the config file)
    Stage stage = Stage::Value;
    // The flag of the setting this one gives another way (a list of tokens instead of their
    // file): the two take their turn as one, by one precedence, and may not both come from
    // the environment.
    const char* insteadOf = nullptr;
    // Follows this setting's turn, whether it was given or not.
    Check then = nullptr;
};

std::string readAddress(const Setting&, const std::string& value, ParseResult& r)
{
    r.settings.address = value;
    return {};
}

std::string wholeNumberError(const Setting& setting, const std::string& value, int min, int max)
{
    return "--" + std::string(setting.flag) + " wants a whole number from " + std::to_string(min) +
           " to " + std::to_string(max) + ", not '" + value + "'";
}

std::string readPort(const Setting& setting, const std::string& value, ParseResult& r)
{
    int port = 0;
    if (!parseInt(value, 0, 65535, &port))
        return wholeNumberError(setting, value, 0, 65535);
    r.settings.port = std::uint16_t(port);
    return {};
}

template <int Settings::*field, int min, int max>
std::string readWholeNumber(const Setting& setting, const std::string& value, ParseResult& r)
{
    if (!parseInt(value, min, max, &(r.settings.*field)))
        return wholeNumberError(setting, value, min, max);
    return {};
}

std::string readBasePath(const Setting&, const std::string& value, ParseResult& r)
{
    std::string p = value;
    if (!p.empty() && p[0] != '/')
        p.insert(0, "/");
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    r.settings.basePath = p;
    return {};
}

std::string readTokensFile(const Setting&, const std::string& path, ParseResult& r)
{
    std::string error;
    const auto text = readFile(path, &error);
    if (!text)
        return "cannot read the tokens file " + error;
    r.settings.tokens = tokenLines(*text);
    if (r.settings.tokens.empty())
        return "the tokens file " + path + " holds no token";
    r.settings.tokensSource = "the file " + path;
    noteLooseMode(path, "tokens", &r.notes);
    return {};
}

std::string readTokenList(const Setting& setting, const std::string& value, ParseResult& r)
{
    r.settings.tokens = tokenList(value);
    if (r.settings.tokens.empty())
        return std::string(setting.env) + " holds no token";
    r.settings.tokensSource = setting.env;
    return {};
}

std::string tokensOffLoopback(ParseResult& r)
{
    const Settings& s = r.settings;
    if (s.tokens.empty() && !isLoopbackAddress(s.address))
        return "refusing to listen on " + s.address +
               " without tokens: any non-empty token is accepted only on a loopback address. "
               "Give --tokens-file or QUORVEL_SERVER_TOKENS, or listen on 127.0.0.1.";
    return {};
}

std::string readUpstream(const Setting&, const std::string& value, ParseResult& r)
{
    Settings& s = r.settings;
    s.upstream = value;
    if (s.upstream.empty())
        return {};
    std::string why;
    if (!UpstreamAddress::parse(s.upstream, &why))
        return "--upstream: " + why;
    if (s.model.empty())
        return "--upstream needs --model (the model name the upstream knows)";
    return {};
}

std::string readModel(const Setting&, const std::string& value, ParseResult& r)
{
    r.settings.model = value;
    return {};
}

// A key set without an upstream is not used; say so.
void noteKeyWithoutUpstream(ParseResult& r)
{
    if (!r.settings.upstreamKey.empty() && r.settings.upstream.empty())
        r.notes.push_back(
            "⚠️ [Server] An upstream key is set but no upstream: running the demo.");
}

std::string readKeyFile(const Setting&, const std::string& path, ParseResult& r)
{
    std::string error;
    const auto text = readFile(path, &error);
    if (!text)
        return "cannot read the upstream key file " + error;
    r.settings.upstreamKey = trim(*text);
    if (r.settings.upstreamKey.empty())
        return "the upstream key file " + path + " is empty";
    r.settings.upstreamKeySource = "the file " + path;
    noteLooseMode(path, "upstream key", &r.notes);
    noteKeyWithoutUpstream(r);
    return {};
}

std::string readKey(const Setting& setting, const std::string& value, ParseResult& r)
{
    r.settings.upstreamKey = trim(value);
    r.settings.upstreamKeySource = setting.env;
    noteKeyWithoutUpstream(r);
    return {};
}

std::string readUpstreamCa(const Setting&, const std::string& value, ParseResult& r)
{
    r.settings.upstreamCa = value;
    return {};
}

std::string readVersionFile(const Setting&, const std::string& path, ParseResult& r)
{
    std::string error;
    const auto text = readFile(path, &error);
    if (!text)
        return "cannot read the version file " + error;
    if (const std::string why = checkVersionRecord(*text); !why.empty())
        return "the version file " + path + " is not a release record: " + why;
    r.settings.versionFile = path;
    r.settings.versionJson = *text;
    return {};
}

// Every setting, in the order --help lists them.
const Setting table[] = {
    {.flag = "address",
     .env = "QUORVEL_SERVER_ADDRESS",
     .key = "address",
     .arg = "HOST",
     .help = "Address to listen on (default 127.0.0.1). Any address that is not loopback needs "
             "tokens.",
     .read = readAddress},
    {.flag = "port",
     .env = "QUORVEL_SERVER_PORT",
     .key = "port",
     .arg = "N",
     .help = "Port to listen on (default 47631; 0 picks a free one).",
     .read = readPort},
    {.flag = "base-path",
     .env = "QUORVEL_SERVER_BASE_PATH",
     .key = "base_path",
     .arg = "PATH",
     .help = "Path the endpoints live under (default /v1).",
     .read = readBasePath},
    {.flag = "tokens-file",
     .env = "QUORVEL_SERVER_TOKENS_FILE",
     .key = "tokens_file",
     .arg = "FILE",
     .help = "File of accepted tokens, one a line (# starts a comment).",
     .read = readTokensFile,
     .stage = Stage::Afterwards,
     .then = tokensOffLoopback},
    {.flag = nullptr,
     .env = "QUORVEL_SERVER_TOKENS",
     .key = nullptr,
     .arg = "TOKENS",
     .help = "Accepted tokens, separated by blanks or commas (instead of a tokens file).",
     .read = readTokenList,
     .stage = Stage::Afterwards,
     .insteadOf = "tokens-file"},
    {.flag = "upstream",
     .env = "QUORVEL_UPSTREAM_URL",
     .key = "upstream",
     .arg = "URL",
     .help = "OpenAI-compatible base address to relay to, e.g. http://127.0.0.1:11434/v1. "
             "Without it the server runs the demo.",
     .read = readUpstream,
     .stage = Stage::Afterwards},
    {.flag = "model",
     .env = "QUORVEL_UPSTREAM_MODEL",
     .key = "model",
     .arg = "NAME",
     .help = "Model to ask upstream (needed with --upstream).",
     .read = readModel},
    {.flag = "upstream-key-file",
     .env = "QUORVEL_UPSTREAM_KEY_FILE",
     .key = "upstream_key_file",
     .arg = "FILE",
     .help = "File holding the upstream key.",
     .read = readKeyFile,
     .stage = Stage::Afterwards},
    {.flag = nullptr,
     .env = "QUORVEL_UPSTREAM_KEY",
     .key = nullptr,
     .arg = "KEY",
     .help = "The upstream key itself (instead of a key file).",
     .read = readKey,
     .stage = Stage::Afterwards,
     .insteadOf = "upstream-key-file"},
    {.flag = "upstream-ca",
     .env = "QUORVEL_UPSTREAM_CA",
     .key = "upstream_ca",
     .arg = "FILE",
     .help = "Extra CA certificates (PEM) to trust for an https upstream.",
     .read = readUpstreamCa},
    {.flag = "upstream-timeout",
     .env = "QUORVEL_UPSTREAM_TIMEOUT",
     .key = "upstream_timeout",
     .arg = "SECONDS",
     .help = "Longest silence of the upstream before the rewrite fails (default 60).",
     .read = readWholeNumber<&Settings::upstreamTimeoutS, 1, 3600>},
    {.flag = "upstream-total-timeout",
     .env = "QUORVEL_UPSTREAM_TOTAL_TIMEOUT",
     .key = "upstream_total_timeout",
     .arg = "SECONDS",
     .help = "Longest time one rewrite may take in all, however the upstream keeps talking "
             "(default 900).",
     .read = readWholeNumber<&Settings::upstreamTotalTimeoutS, 1, 86400>},
    {.flag = "keepalive",
     .env = "QUORVEL_SERVER_KEEPALIVE",
     .key = "keepalive",
     .arg = "SECONDS",
     .help = "While the upstream is silent, send the client a comment line this often, so a "
             "slow model does not look like a dead server (default 15; 0: never).",
     .read = readWholeNumber<&Settings::keepaliveS, 0, 3600>},
    {.flag = "client-timeout",
     .env = "QUORVEL_SERVER_CLIENT_TIMEOUT",
     .key = "client_timeout",
     .arg = "SECONDS",
     .help = "Time a client gets to send its request, or to take the next piece of a reply, "
             "and the longest idle keep-alive (default 30).",
     .read = readWholeNumber<&Settings::clientTimeoutS, 1, 3600>},
    {.flag = "threads",
     .env = "QUORVEL_SERVER_THREADS",
     .key = "threads",
     .arg = "N",
     .help = "Threads that serve connections (default: as many as the machine has cores, at "
             "most 4).",
     .read = readWholeNumber<&Settings::threads, 0, 64>},
    {.flag = "demo-delay",
     .env = "QUORVEL_DEMO_DELAY",
     .key = "demo_delay",
     .arg = "MS",
     .help = "Demo mode: pause between two streamed words (default 40).",
     .read = readWholeNumber<&Settings::demoDelayMs, 0, 10000>},
    {.flag = "version-file",
     .env = "QUORVEL_SERVER_VERSION_FILE",
     .key = "version_file",
     .arg = "FILE",
     .help = "JSON release record to answer GET <base>/version with (default: this build's own "
             "version, so the app is up to date).",
     .read = readVersionFile,
     .stage = Stage::Afterwards},
    {.flag = "config",
     .env = "QUORVEL_SERVER_CONFIG",
     .key = nullptr,
     .arg = "FILE",
     .help = "Config file to read (default $XDG_CONFIG_HOME/quorvel/server.conf, if it exists)."},
};

// ---- where the values come from ----

using Values = std::map<std::string, std::string>;

struct Sources {
    Values flags; // by flag
    const Values& env;
    Values file; // by config-file key
};

const Setting* withFlag(std::string_view flag)
{
    for (const Setting& s : table)
        if (s.flag && flag == s.flag)
            return &s;
    return nullptr;
}

const Setting* withKey(std::string_view key)
{
    for (const Setting& s : table)
        if (s.key && key == s.key)
            return &s;
    return nullptr;
}

// The setting given, and its value: of one setting, or of a setting and the one that stands
// in for it.
struct Given {
    const Setting* setting = nullptr;
    std::string value;
};

// The setting that stands in for this one, if any.
const Setting* standIn(const Setting& setting)
{
    for (const Setting& s : table)
        if (s.insteadOf && setting.flag && std::strcmp(s.insteadOf, setting.flag) == 0)
            return &s;
    return nullptr;
}

// The value of a setting by precedence: its flag, else its environment variable (an empty
// one counts as unset), else its config-file key. The setting that stands in for it takes
// part in each step. Returns what is wrong, or nothing.
std::string lookUp(const Setting& setting, const Sources& from, Given* given)
{
    const Setting* alternative = standIn(setting);
    const Setting* const rows[] = {&setting, alternative};
    for (const Setting* s : rows) {
        if (!s || !s->flag)
            continue;
        if (const auto it = from.flags.find(s->flag); it != from.flags.end()) {
            *given = {s, it->second};
            return {};
        }
    }
    bool inEnvironment = false;
    for (const Setting* s : rows) {
        const auto it = s ? from.env.find(s->env) : from.env.end();
        if (it == from.env.end() || it->second.empty())
            continue;
        if (inEnvironment)
            return std::string("set ") + alternative->env + " or " + setting.env + ", not both";
        inEnvironment = true;
        *given = {s, it->second};
    }
    if (inEnvironment)
        return {};
    for (const Setting* s : rows) {
        if (!s || !s->key)
            continue;
        if (const auto it = from.file.find(s->key); it != from.file.end()) {
            *given = {s, it->second};
            return {};
        }
    }
    return {};
}

// One setting's turn: its value read, if it is given, then its check.
std::string take(const Setting& setting, const Sources& from, ParseResult& r)
{
    Given given;
    if (std::string error = lookUp(setting, from, &given); !error.empty())
        return error;
    if (given.setting)
        if (std::string error = given.setting->read(*given.setting, given.value, r); !error.empty())
            return error;
    return setting.then ? setting.then(r) : std::string();
}

enum class Flags { Read, Help, Version, Wrong };

// The command line into flags; Wrong with the reason in *error.
Flags readFlags(const std::vector<std::string>& args, Values& flags, std::string* error)
{
    const auto wrong = [error](std::string why) {
        *error = std::move(why);
        return Flags::Wrong;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help")
            return Flags::Help;
        if (a == "--version")
            return Flags::Version;
        if (a.rfind("--", 0) != 0)
            return wrong("unexpected argument '" + a + "' (see --help)");
        std::string name = a.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "upstream-key" || name == "token" || name == "tokens")
            return wrong("--" + name +
                         " is not taken on the command line, where other users could read it; "
                         "use " +
                         (name == "upstream-key" ? "QUORVEL_UPSTREAM_KEY or --upstream-key-file"
                                                 : "QUORVEL_SERVER_TOKENS or --tokens-file"));
        if (!withFlag(name))
            return wrong("unknown option --" + name + " (see --help)");
        if (!value) {
            if (i + 1 >= args.size())
                return wrong("--" + name + " needs a value");
            value = args[++i];
        }
        flags[name] = *value;
    }
    return Flags::Read;
}

// The config file's lines into from.file: the one --config or its variable names, else the
// default one if it exists. Returns what is wrong, or nothing.
std::string readConfigFile(Sources& from, Settings& settings)
{
    Given named;
    lookUp(*withFlag("config"), from, &named);
    const std::string path = named.setting ? named.value : defaultConfigPath(from.env);
    if (path.empty())
        return {};
    std::ifstream probe(path);
    if (!probe)
        return named.setting ? "cannot read the config file " + path + ": " + std::strerror(errno)
                             : std::string();
    std::string error;
    const auto text = readFile(path, &error);
    if (!text)
        return "cannot read the config file " + error;
    std::istringstream in(*text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
        if (eq == std::string::npos || !withKey(key))
            return path + ":" + std::to_string(number) + ": unknown setting '" + key + "'";
        from.file[key] = trim(line.substr(eq + 1));
    }
    settings.configFile = path;
    return {};
}

} // namespace

std::string helpText()
{
    std::string text =
        "Usage: quorvel-server [OPTIONS]\n"
        "\n"
        "Serves Quorvel's rewrite endpoint (POST <base>/chat/completions) and version endpoint\n"
        "(GET <base>/version) on this machine.\n"
        "\n"
        "Relay mode, with --upstream and --model: every rewrite becomes a streamed chat\n"
        "completion of that OpenAI-compatible model (Ollama, llama.cpp's server, vLLM,\n"
        "LM Studio, a hosted service).\n"
        "Demo mode, without --upstream: THIS IS A DEMO, NOT A MODEL. It rewrites with fixed\n"
        "rules that follow the tone, so Quorvel can be tried without any model or account.\n"
        "\n"
        "Tokens: with none configured, any non-empty token is accepted, and only while the\n"
        "server listens on a loopback address; on any other address it refuses to start.\n"
        "Without tokens it also answers only programs of the user it runs as: a connection\n"
        "from another user of this computer (its socket's owner, as the kernel says) gets 403.\n"
        "With tokens configured, the tokens alone decide.\n"
        "Several users of one computer each run their own server, on a port of their own\n"
        "(--port), with Quorvel built for that port.\n"
        "\n"
        "Limits: a request over 1 MiB, with headers over 16 KiB or chunk extensions or trailer\n"
        "fields over 32 KiB is refused. Connections are held below the open-file limit (the\n"
        "soft limit is raised to the hard one at start); past that, the connection that has\n"
        "waited longest for its client makes room, or the new one hears 503 when every one is\n"
        "at work. A relayed rewrite ends, in words, after --upstream-total-timeout, 100,000\n"
        "characters of reply, 64 MiB from the upstream or a stream line over 4 MiB. A leading\n"
        "<think>...</think> block of a reasoning model is left out of the reply.\n"
        "\n"
        "Settings (flag, environment variable, config-file key; a flag wins over the\n"
        "environment, which wins over the config file):\n";
    for (const Setting& o : table) {
        std::string head = "  ";
        if (o.flag)
            head += std::string("--") + o.flag + " " + o.arg;
        else
            head += std::string("(environment only) ") + o.arg;
        text += head + "\n      " + wrap(o.help, 6, 92) + "\n      ";
        text += std::string("env ") + o.env;
        if (o.key)
            text += std::string(", config ") + o.key;
        text += "\n";
    }
    text +=
        "  -h, --help      Show this text.\n"
        "  --version       Show the version.\n"
        "\n"
        "The config file holds lines of 'key = value' ('#' starts a comment). The upstream key\n"
        "is never taken from the command line, where other users could read it.\n";
    return text;
}

std::map<std::string, std::string> environmentMap()
{
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            env.emplace(std::string(*e, std::size_t(eq - *e)), std::string(eq + 1));
    }
    return env;
}

bool isLoopbackAddress(const std::string& address)
{
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    bool all = true;
    for (addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            all = all && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            all = all && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        } else {
            all = false;
        }
    }
    ::freeaddrinfo(result);
    return all;
}

ParseResult parseSettings(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env)
{
    ParseResult r;
    auto fail = [&r](std::string message) {
        r.action = ParseResult::Action::Fail;
        r.error = std::move(message);
        return r;
    };
    Sources from{{}, env, {}};
    std::string error;
    switch (readFlags(args, from.flags, &error)) {
    case Flags::Help:
        r.action = ParseResult::Action::Help;
        r.helpText = helpText();
        return r;
    case Flags::Version:
        r.action = ParseResult::Action::Version;
        return r;
    case Flags::Wrong:
        return fail(error);
    case Flags::Read:
        break;
    }
    if (error = readConfigFile(from, r.settings); !error.empty())
        return fail(error);
    for (const Stage stage : {Stage::Value, Stage::Afterwards})
        for (const Setting& setting : table)
            if (setting.read && setting.stage == stage && !setting.insteadOf)
                if (error = take(setting, from, r); !error.empty())
                    return fail(error);
    return r;
}

} // namespace qserver
