/*
 * Routes the static clipboard calls to one process-wide backend; Backend() starts with a
 * MemoryClipboard and SetBackend replaces null, so the calls dereference it unchecked.
 */
#include "engine/platform/Clipboard.h"

namespace engine {
namespace {
std::shared_ptr<ClipboardBackend>& Backend() {
  static std::shared_ptr<ClipboardBackend> b = std::make_shared<MemoryClipboard>();
  return b;
}
}  // namespace

std::string Clipboard::GetText() { return Backend()->GetText(); }
void Clipboard::SetText(const std::string& text) { Backend()->SetText(text); }
void Clipboard::SetBackend(std::shared_ptr<ClipboardBackend> backend) {
  Backend() = backend ? std::move(backend) : std::make_shared<MemoryClipboard>();
}

}  // namespace engine
