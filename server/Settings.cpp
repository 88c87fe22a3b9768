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
#include <functional>
#include <sstream>

extern char** environ;

namespace qserver {

namespace {

// One setting: its flag, environment variable and config-file key (any may be absent).
struct Option {
    const char* flag;
    const char* env;
    const char* key;
    const char* arg;
    const char* help;
};

const Option options[] = {
    {"address", "QUORVEL_SERVER_ADDRESS", "address", "HOST",
     "Address to listen on (default 127.0.0.1). Any address that is not loopback needs "
     "tokens."},
    {"port", "QUORVEL_SERVER_PORT", "port", "N",
     "Port to listen on (default 47631; 0 picks a free one)."},
    {"base-path", "QUORVEL_SERVER_BASE_PATH", "base_path", "PATH",
     "Path the endpoints live under (default /v1)."},
    {"tokens-file", "QUORVEL_SERVER_TOKENS_FILE", "tokens_file", "FILE",
     "File of accepted tokens, one a line (# starts a comment)."},
    {nullptr, "QUORVEL_SERVER_TOKENS", nullptr, "TOKENS",
     "Accepted tokens, separated by blanks or commas (instead of a tokens file)."},
    {"upstream", "QUORVEL_UPSTREAM_URL", "upstream", "URL",
     "OpenAI-compatible base address to relay to, e.g. http://127.0.0.1:11434/v1. "
     "Without it the server runs the demo."},
    {"model", "QUORVEL_UPSTREAM_MODEL", "model", "NAME",
     "Model to ask upstream (needed with --upstream)."},
    {"upstream-key-file", "QUORVEL_UPSTREAM_KEY_FILE", "upstream_key_file", "FILE",
     "File holding the upstream key."},
    {nullptr, "QUORVEL_UPSTREAM_KEY", nullptr, "KEY",
     "The upstream key itself (instead of a key file)."},
    {"upstream-ca", "QUORVEL_UPSTREAM_CA", "upstream_ca", "FILE",
     "Extra CA certificates (PEM) to trust for an https upstream."},
    {"upstream-timeout", "QUORVEL_UPSTREAM_TIMEOUT", "upstream_timeout", "SECONDS",
     "Longest silence of the upstream before the rewrite fails (default 60)."},
    {"upstream-total-timeout", "QUORVEL_UPSTREAM_TOTAL_TIMEOUT", "upstream_total_timeout",
     "SECONDS",
     "Longest time one rewrite may take in all, however the upstream keeps talking "
     "(default 900)."},
    {"keepalive", "QUORVEL_SERVER_KEEPALIVE", "keepalive", "SECONDS",
     "While the upstream is silent, send the client a comment line this often, so a slow "
     "model does not look like a dead server (default 15; 0: never)."},
    {"client-timeout", "QUORVEL_SERVER_CLIENT_TIMEOUT", "client_timeout", "SECONDS",
     "Time a client gets to send its request, or to take the next piece of a reply, and "
     "the longest idle keep-alive (default 30)."},
    {"threads", "QUORVEL_SERVER_THREADS", "threads", "N",
     "Threads that serve connections (default: as many as the machine has cores, at most 4)."},
    {"demo-delay", "QUORVEL_DEMO_DELAY", "demo_delay", "MS",
     "Demo mode: pause between two streamed words (default 40)."},
    {"version-file", "QUORVEL_SERVER_VERSION_FILE", "version_file", "FILE",
     "JSON release record to answer GET <base>/version with (default: this build's own "
     "version, so the app is up to date)."},
    {"config", "QUORVEL_SERVER_CONFIG", nullptr, "FILE",
     "Config file to read (default $XDG_CONFIG_HOME/quorvel/server.conf, if it exists)."},
};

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
    for (const Option& o : options) {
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

    // Flags.
    std::map<std::string, std::string> flags;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            r.action = ParseResult::Action::Help;
            r.helpText = helpText();
            return r;
        }
        if (a == "--version") {
            r.action = ParseResult::Action::Version;
            return r;
        }
        if (a.rfind("--", 0) != 0)
            return fail("unexpected argument '" + a + "' (see --help)");
        std::string name = a.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "upstream-key" || name == "token" || name == "tokens")
            return fail("--" + name +
                        " is not taken on the command line, where other users could "
                        "read it; use " +
                        (name == "upstream-key" ? "QUORVEL_UPSTREAM_KEY or --upstream-key-file"
                                                : "QUORVEL_SERVER_TOKENS or --tokens-file"));
        const auto known = std::find_if(std::begin(options), std::end(options),
                                        [&](const Option& o) { return o.flag && name == o.flag; });
        if (known == std::end(options))
            return fail("unknown option --" + name + " (see --help)");
        if (!value) {
            if (i + 1 >= args.size())
                return fail("--" + name + " needs a value");
            value = args[++i];
        }
        flags[name] = *value;
    }

    // Config file.
    std::map<std::string, std::string> file;
    std::string configPath;
    bool configNamed = false;
    if (auto it = flags.find("config"); it != flags.end()) {
        configPath = it->second;
        configNamed = true;
    } else if (auto e = env.find("QUORVEL_SERVER_CONFIG"); e != env.end() && !e->second.empty()) {
        configPath = e->second;
        configNamed = true;
    } else {
        configPath = defaultConfigPath(env);
    }
    if (!configPath.empty()) {
        std::ifstream probe(configPath);
        if (probe) {
            std::string error;
            const auto text = readFile(configPath, &error);
            if (!text)
                return fail("cannot read the config file " + error);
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
                const auto known =
                    std::find_if(std::begin(options), std::end(options),
                                 [&](const Option& o) { return o.key && key == o.key; });
                if (eq == std::string::npos || known == std::end(options))
                    return fail(configPath + ":" + std::to_string(number) + ": unknown setting '" +
                                key + "'");
                file[key] = trim(line.substr(eq + 1));
            }
            r.settings.configFile = configPath;
        } else if (configNamed) {
            return fail("cannot read the config file " + configPath + ": " + std::strerror(errno));
        }
    }

    // The value of one setting, by precedence.
    auto lookup = [&](const char* flag) -> std::optional<std::string> {
        const Option& o =
            *std::find_if(std::begin(options), std::end(options), [&](const Option& x) {
                return x.flag && std::strcmp(x.flag, flag) == 0;
            });
        if (auto it = flags.find(flag); it != flags.end())
            return it->second;
        if (auto it = env.find(o.env); it != env.end() && !it->second.empty())
            return it->second;
        if (o.key)
            if (auto it = file.find(o.key); it != file.end())
                return it->second;
        return std::nullopt;
    };
    auto number = [&](const char* flag, int min, int max, int* out) -> bool {
        if (const auto v = lookup(flag)) {
            if (!parseInt(*v, min, max, out)) {
                fail("--" + std::string(flag) + " wants a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max) + ", not '" + *v + "'");
                return false;
            }
        }
        return true;
    };

    Settings& s = r.settings;
    if (const auto v = lookup("address"))
        s.address = *v;
    int port = s.port;
    if (!number("port", 0, 65535, &port))
        return r;
    s.port = std::uint16_t(port);
    if (const auto v = lookup("base-path")) {
        std::string p = *v;
        if (!p.empty() && p[0] != '/')
            p.insert(0, "/");
        while (!p.empty() && p.back() == '/')
            p.pop_back();
        s.basePath = p;
    }
    if (!number("upstream-timeout", 1, 3600, &s.upstreamTimeoutS) ||
        !number("upstream-total-timeout", 1, 86400, &s.upstreamTotalTimeoutS) ||
        !number("keepalive", 0, 3600, &s.keepaliveS) ||
        !number("client-timeout", 1, 3600, &s.clientTimeoutS) ||
        !number("threads", 0, 64, &s.threads) || !number("demo-delay", 0, 10000, &s.demoDelayMs))
        return r;

    // Tokens: a flag's file, else the environment's list or file, else the config's file.
    std::string error;
    const auto envTokens = env.find("QUORVEL_SERVER_TOKENS");
    const bool haveEnvTokens = envTokens != env.end() && !envTokens->second.empty();
    std::optional<std::string> tokensFile;
    if (auto it = flags.find("tokens-file"); it != flags.end())
        tokensFile = it->second;
    else if (!haveEnvTokens)
        tokensFile = lookup("tokens-file");
    else if (auto e = env.find("QUORVEL_SERVER_TOKENS_FILE"); e != env.end() && !e->second.empty())
        return fail("set QUORVEL_SERVER_TOKENS or QUORVEL_SERVER_TOKENS_FILE, not both");
    if (tokensFile) {
        const auto text = readFile(*tokensFile, &error);
        if (!text)
            return fail("cannot read the tokens file " + error);
        s.tokens = tokenLines(*text);
        if (s.tokens.empty())
            return fail("the tokens file " + *tokensFile + " holds no token");
        s.tokensSource = "the file " + *tokensFile;
        noteLooseMode(*tokensFile, "tokens", &r.notes);
    } else if (haveEnvTokens) {
        s.tokens = tokenList(envTokens->second);
        if (s.tokens.empty())
            return fail("QUORVEL_SERVER_TOKENS holds no token");
        s.tokensSource = "QUORVEL_SERVER_TOKENS";
    }
    if (s.tokens.empty() && !isLoopbackAddress(s.address))
        return fail("refusing to listen on " + s.address +
                    " without tokens: any non-empty token is accepted only on a loopback address. "
                    "Give --tokens-file or QUORVEL_SERVER_TOKENS, or listen on 127.0.0.1.");

    // Relay.
    if (const auto v = lookup("upstream"))
        s.upstream = *v;
    if (const auto v = lookup("model"))
        s.model = *v;
    if (!s.upstream.empty()) {
        std::string why;
        if (!UpstreamAddress::parse(s.upstream, &why))
            return fail("--upstream: " + why);
        if (s.model.empty())
            return fail("--upstream needs --model (the model name the upstream knows)");
    }
    const auto envKey = env.find("QUORVEL_UPSTREAM_KEY");
    const bool haveEnvKey = envKey != env.end() && !envKey->second.empty();
    std::optional<std::string> keyFile;
    if (auto it = flags.find("upstream-key-file"); it != flags.end())
        keyFile = it->second;
    else if (!haveEnvKey)
        keyFile = lookup("upstream-key-file");
    else if (auto e = env.find("QUORVEL_UPSTREAM_KEY_FILE"); e != env.end() && !e->second.empty())
        return fail("set QUORVEL_UPSTREAM_KEY or QUORVEL_UPSTREAM_KEY_FILE, not both");
    if (keyFile) {
        const auto text = readFile(*keyFile, &error);
        if (!text)
            return fail("cannot read the upstream key file " + error);
        s.upstreamKey = trim(*text);
        if (s.upstreamKey.empty())
            return fail("the upstream key file " + *keyFile + " is empty");
        s.upstreamKeySource = "the file " + *keyFile;
        noteLooseMode(*keyFile, "upstream key", &r.notes);
    } else if (haveEnvKey) {
        s.upstreamKey = trim(envKey->second);
        s.upstreamKeySource = "QUORVEL_UPSTREAM_KEY";
    }
    if (!s.upstreamKey.empty() && s.upstream.empty())
        r.notes.push_back(
            "⚠️ [Server] An upstream key is set but no upstream: running the demo.");
    if (const auto v = lookup("upstream-ca"))
        s.upstreamCa = *v;

    if (const auto v = lookup("version-file")) {
        const auto text = readFile(*v, &error);
        if (!text)
            return fail("cannot read the version file " + error);
        if (const std::string why = checkVersionRecord(*text); !why.empty())
            return fail("the version file " + *v + " is not a release record: " + why);
        s.versionFile = *v;
        s.versionJson = *text;
    }
    return r;
}

} // namespace qserver
