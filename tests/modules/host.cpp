// Binds a PostgreSQL store in the way that its first argument names, and prints what came of it.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "vorn/vorn.h"

namespace {

// Nobody listens there, which only the module can find out.
const char kUrl[] = "postgresql://app:geheim@127.0.0.1:1/state";

std::string bind() {
  vorn::ExecResult result = vorn::bindStore("default", kUrl);
  if (result.succeeded())
    result = vorn::DataSession("default").execute("", vorn::SqlKind::Write, "select 1", vorn::NoParameters);
  const std::uint64_t uniqueViolation = (2ULL << 32) + 3505685;
  return vorn::describeError(result.errorCode()) + ": " + result.detail().value_or("") + "; " +
         vorn::describeError(uniqueViolation) + ", class " +
         std::to_string(static_cast<int>(vorn::errorClass(uniqueViolation)));
}

void bindOnThreads() {
  std::vector<std::future<std::string>> outcomes(8);
  for (auto& outcome : outcomes) outcome = std::async(std::launch::async, bind);
  for (auto& outcome : outcomes) std::cout << outcome.get() << '\n';
}

// Forks while another thread loads the module, or is about to, or has done so.
void bindInChild(useconds_t delay) {
  std::thread loading(bind);
  usleep(delay);
  if (fork() == 0) {
    alarm(30);
    std::cout << bind() << std::endl;
    _exit(0);
  }
  loading.join();
  int status = 0;
  wait(&status);
  if (status != 0) std::cout << "the child ended with " << status << '\n';
}

// Binds while another thread loads a library, one of whose static objects binds too.
void bindBeside(const char* plugin) {
  std::thread loading([plugin] {
    if (dlopen(plugin, RTLD_NOW) == nullptr) std::cout << dlerror() << '\n';
  });
  usleep(100000);
  std::cout << bind() << '\n';
  loading.join();
}

}  // namespace

int main(int count, char** arguments) {
  const std::string way = count > 1 ? arguments[1] : "";
  const char* const detail = count > 2 ? arguments[2] : "";
  vorn::setLogSink([](const vorn::LogRecord&) {});
  if (way == "fork")
    bindInChild(static_cast<useconds_t>(std::atoi(detail)));
  else if (way == "beside")
    bindBeside(detail);
  else if (way != "elsewhere" || chdir("/") == 0)
    bindOnThreads();
  if (way == "mend" && std::system(detail) == 0) bindOnThreads();
}
