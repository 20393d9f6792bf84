// Draws the commercial offers the service is asked for, one at a time, on
// the thread that runs Serve() (the program's main thread): Qt's fonts and
// documents want the thread of the application object, and the renderer is
// not meant to run on several threads at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>

#include "offer/offer.h"

namespace markcalc::server {

class OfferRenderer {
 public:
  // The offer's PDF; from any thread, waiting while Serve() draws it.
  // Throws what drawing throws, and std::runtime_error once closed.
  std::string Render(const offer::Offer& offer, const offer::OfferFigures& figures);

  // Draws the offers asked for until Close(). The Qt application the fonts
  // need (on the offscreen platform) is made with the first one.
  void Serve();

  // Serve() returns once the offers asked for are drawn.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable asked_;
  std::deque<std::packaged_task<std::string()>> offers_;
  bool closed_ = false;
};

}  // namespace markcalc::server
