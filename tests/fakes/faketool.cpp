// Stand-in tool for the process runner's contract.
//   faketool [--exit N] [--sleep MS] [--stderr TEXT] [--write PATH] ARGS...
// Prints each argument on its own line to stdout, then does what it was asked.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

int main(int argc, char *argv[])
{
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        std::printf("%s\n", argv[i]);
        if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc)
            exitCode = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sleep") == 0 && i + 1 < argc)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[i + 1])));
        else if (std::strcmp(argv[i], "--stderr") == 0 && i + 1 < argc)
            std::fprintf(stderr, "%s\n", argv[i + 1]);
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
            std::ofstream(argv[i + 1]) << "partial";
    }
    std::fflush(stdout);
    return exitCode;
}
