/*
 * Forwards the static Application calls to whichever engine is current at the moment of the call,
 * keeping no state here, and gives the headless platform its recording of URLs and toasts.
 */
#include "engine/app/application.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"

namespace engine {

void HeadlessPlatform::OpenURL(const std::string& url) {
    openedUrls.push_back(url);
    Log::Info("open URL: {}", url);
}

void HeadlessPlatform::ShowToast(const std::string& message) {
    toasts.push_back(message);
    Log::Info("toast: {}", message);
}

ApplicationFacts& Application::facts() { return Engine::Current().facts(); }
void Application::OpenURL(const std::string& url) { Engine::Current().platform().OpenURL(url); }
void Application::ShowToast(const std::string& message) { Engine::Current().platform().ShowToast(message); }
// The platform is told first, then the event is queued. HeadlessPlatform::Quit sets only its own
// flag, whereas quitRequested() below asks the engine.
void Application::Quit() {
    Engine::Current().platform().Quit();
    Engine::Current().PostAppEvent(AppEvent::Quit);
}
bool Application::quitRequested() { return Engine::Current().quitRequested(); }
Platform& Application::platform() { return Engine::Current().platform(); }
void Application::Post(AppEvent e) { Engine::Current().PostAppEvent(e); }

}  // namespace engine
