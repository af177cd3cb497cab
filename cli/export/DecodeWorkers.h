// Decoding a document's images on several threads: each worker takes the next
// image index from a shared counter, and hands its image on only when every
// image before it has been handed on, so that what follows sees them in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace psd30 {

// Whose turn it is: index 0 first, then 1, and so on.
class ImageTurns {
public:
    // Waits until every index before this one has ended its turn.
    void Await(std::size_t index);
    // Ends the turn of the index that holds it.
    void End();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
};

// Runs work(worker, index) once for every index below count, on `workers`
// threads (worker 0 to workers - 1) taking the indexes in increasing order;
// meanwhile the caller's thread runs tick about ten times a second. One worker
// runs on the caller's thread, without ticks. work must not throw.
void RunOnWorkers(std::size_t workers, std::size_t count,
                  const std::function<void(std::size_t worker, std::size_t index)>& work,
                  const std::function<void()>& tick);

}  // namespace psd30
