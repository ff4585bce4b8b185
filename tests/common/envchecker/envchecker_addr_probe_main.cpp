// Runs the IPv6 address log inside whatever network namespace it is started in and prints the outcome:
//   result <error> <value>
//   log <line>        (each internal-log line that names IPv6)

#include <InternalLogWatch.h>
#include <QLEnvChecker.h>

#include <netc.h>

#include <cstdio>
#include <string>

int main() {
    if (netc_initModule() != 0) {
        std::printf("netc failed\n");
        return 1;
    }
    std::vector<std::string> lines;
    qlenv::QLEnvResult result;
    {
        veltrano_test::LogCapture log;
        qlenv::QLEnvChecker checker;
        checker.log_ipv6addr(result);
        lines = log.matching({"IPv6"});
    }
    netc_endModule();
    std::printf("result %d %d\n", result.error, result.value);
    for (const std::string& line : lines) {
        std::printf("log %s\n", line.c_str());
    }
    return 0;
}
