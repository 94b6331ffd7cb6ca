// Stands in for the command interpreter in tests: one marker line on
// standard output shows where a launch happened and what it was given.
#include <cstdio>

int main(int argc, char** argv) {
    std::fputs("<<launch", stdout);
    for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
    std::fputs(">>\n", stdout);
    return 0;
}
