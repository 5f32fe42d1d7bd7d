#pragma once
#include <memory>
#include <string>

namespace engine {

// Where clipboard text lives: the system's clipboard in a window backend.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
};

// A clipboard of this process only: the default, and what tests use.
class MemoryClipboard : public ClipboardBackend {
 public:
  std::string GetText() override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

// Clipboard text.
class Clipboard {
 public:
  static std::string GetText();
  static void SetText(const std::string& text);
  // Null brings back a fresh in-memory clipboard.
  static void SetBackend(std::shared_ptr<ClipboardBackend> backend);
};

}  // namespace engine
