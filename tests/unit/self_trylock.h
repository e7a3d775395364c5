#pragma once
// Counts std::mutex::try_lock() calls by the thread that already holds the
// mutex: undefined behaviour, which glibc happens to answer with "busy".

namespace testing_support {

int self_trylocks();

}  // namespace testing_support
