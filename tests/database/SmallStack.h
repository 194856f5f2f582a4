// Runs work on a thread with a small stack: code that recursed as deep as a document is nested
// would overflow it, code with explicit work lists does not notice.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <stdexcept>

namespace tessaly::test {

template <class Work>
void RunOnSmallStack(Work work, size_t stackBytes = 256 * 1024) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        (*static_cast<Work*>(argument))();
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
}

}  // namespace tessaly::test
