/*
 * Runs offer drawing on a single thread for callers on any thread. Render wraps the drawing in a
 * packaged task, queues it under the mutex and blocks on its future. Serve, on its own thread,
 * takes the tasks in the order they were queued and runs them one by one. Close sets the closed
 * flag and wakes Serve, which still draws whatever was queued before returning; Render called
 * after Close throws.
 */
#include "server/offer_renderer.h"

#include <optional>
#include <stdexcept>

#include "offer/document.h"

namespace markcalc::server {

std::string OfferRenderer::Render(const offer::Offer& offer, const offer::OfferFigures& figures) {
  // The caller waits for the task, so the references stay valid while it runs.
  std::packaged_task<std::string()> task([&offer, &figures] { return offer::RenderOfferPdf(offer, figures); });
  std::future<std::string> document = task.get_future();
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      throw std::runtime_error("the service is stopping");
    }
    offers_.push_back(std::move(task));
  }
  asked_.notify_one();
  // get() hands back the PDF, or rethrows what drawing threw, since the packaged task stores
  // either in the future.
  return document.get();
}

void OfferRenderer::Serve() {
  std::optional<offer::GuiForDocuments> gui;
  for (;;) {
    std::packaged_task<std::string()> task;
    {
      std::unique_lock lock(mutex_);
      // The predicate also covers spurious wakeups. The loop ends only when the queue is empty and
      // Close was called, so offers queued before Close are still drawn.
      asked_.wait(lock, [this] { return !offers_.empty() || closed_; });
      if (offers_.empty()) {
        return;
      }
      task = std::move(offers_.front());
      offers_.pop_front();
    }
    // Made once, before the first task, and kept for every later one until Serve returns.
    if (!gui) {
      gui.emplace();
    }
    task();
  }
}

void OfferRenderer::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  asked_.notify_all();
}

}  // namespace markcalc::server
