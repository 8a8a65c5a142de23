/*
 * Wraps a WebKitGTK view with its label and an atomic liveness flag behind the shared
 * platform::WebView interface. Once mark_destroyed has been called, alive() reads false from any
 * thread and bounds() reports nothing.
 */
#pragma once
// A WebKitGTK web view.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/webview.hpp"

namespace norve::gtk {

class GtkWebViewImpl : public platform::WebView,
                       public std::enable_shared_from_this<GtkWebViewImpl> {
 public:
  GtkWebViewImpl(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}

  const std::string& label() const override { return label_; }
  bool evaluate_script(std::string script) override;
  // UI thread.
  std::string url() const override;
  // UI thread; nothing once the view is destroyed.
  std::optional<platform::PhysicalRect> bounds() const override;

  WebKitWebView* view() const { return view_; }
  // Only clears the flag that alive() reads; the view pointer is kept as it was.
  void mark_destroyed() { alive_.store(false); }
  bool alive() const { return alive_.load(); }

  platform::MessageHandler on_message;

 private:
  std::string label_;
  WebKitWebView* view_;
  std::atomic<bool> alive_{true};
};

}  // namespace norve::gtk
