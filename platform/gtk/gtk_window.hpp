#pragma once
// A GTK top-level window hosting one web view.
#include <gtk/gtk.h>

#include <string>

#include "platform/window.hpp"

namespace norve::gtk {

class GtkWindowImpl : public platform::Window {
 public:
  // `widget` is the GtkWindow; `content` the vertical box inside it that
  // holds an optional menu bar on top and the web view below.
  GtkWindowImpl(std::string label, GtkWidget* widget, GtkWidget* content)
      : label_(std::move(label)), widget_(widget), content_(content) {}
  const std::string& label() const override { return label_; }
  GtkWidget* widget() const { return widget_; }
  GtkWidget* content() const { return content_; }

 private:
  std::string label_;
  GtkWidget* widget_;
  GtkWidget* content_;
};

}  // namespace norve::gtk
