#include <pthread.h>
#include <sched.h>

#include "base/background_thread.h"

namespace shelvora {

void lower_this_thread_priority() {
  // Linux's SCHED_IDLE, set for this thread alone.
  const sched_param none{};
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

}  // namespace shelvora
