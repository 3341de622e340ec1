// How a Windows program splits its command line into arguments (the C
// runtime's rules, the same as CommandLineToArgvW's), for the tests of the
// quoting that must survive it.
#pragma once
#include <string>
#include <vector>

// The program name runs to the first blank or tab outside quotes; its
// quotes only group and its backslashes are literal. After it, blanks
// and tabs separate outside quotes, quotes group, 2n backslashes before a
// quote stand for n and the quote groups, 2n+1 stand for n and a literal
// quote; other backslashes are literal.
inline std::vector<std::string> splitArgs(const std::string &line) {
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    if (n == 0) return args;
    std::string program;
    for (bool quoted = false; i < n && (quoted || (line[i] != ' ' && line[i] != '\t')); i++) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    args.push_back(program);
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i == n) return args;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t count = 0;
                while (i < n && line[i] == '\\')
                    count++, i++;
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) arg += '"', i++;
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted, i++;
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}
