// kelvara-cloud-standin [--port N] [--balance N] [--code NNNNNN] [--mode M] [--<name> <value>]…
//
// Serves the cloud services' wire protocol on 127.0.0.1 only. The first line on stdout is
// {"port":N}; the process then serves until SIGTERM or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "tools/cloud-standin/StandinServer.h"

int main(int argc, char** argv) {
  using namespace kelvara::standin;
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::cerr << "usage: kelvara-cloud-standin [--port N] [--balance N] [--code CODE] [--mode MODE]\n";
      return 2;
    }
    options[arg.substr(2)] = argv[++i];
  }

  // Signals are taken by one thread with sigwait, so the server's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    StandinServer server(options);
    installRouteSets(server);
    const int requested = options.count("port") ? std::stoi(options["port"]) : 0;
    const int port = server.bind(requested);
    std::printf("{\"port\":%d}\n", port);
    std::fflush(stdout);

    // Nothing is kept between runs, so a stop signal ends the process at once (a graceful
    // shutdown would wait for hanging fault handlers and idle keep-alive reads).
    std::thread waiter([signals] {
      int sig = 0;
      sigwait(&signals, &sig);
      std::fflush(stdout);
      std::_Exit(0);
    });
    waiter.detach();
    server.run();
  } catch (const std::exception& e) {
    std::cerr << "kelvara-cloud-standin: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
