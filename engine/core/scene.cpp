/*
 * Keeps the scenes and swaps the active one. Register stores a builder per build index; LoadScene
 * and LoadSceneAsync only note one pending index, and ProcessPendingLoads later hands it to
 * LoadImmediately, which has the engine destroy the active scene, makes a new Scene and runs its
 * builder. A new request overwrites the pending one, so at most one load is waiting.
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (GameObject* go : Engine::Current().allObjects())
        if (go->scene() == this && !go->transform()->parent()) out.push_back(go);
    return out;
}

SceneManager::SceneManager() {
    ddol_ = std::make_unique<Scene>(-1, "DontDestroyOnLoad");
    templates_ = std::make_unique<Scene>(-2, "Templates");
    scenes_.push_back(std::make_unique<Scene>(-1, "Untitled"));
    active_ = scenes_.back().get();
}

SceneManager::~SceneManager() = default;

void SceneManager::Register(int buildIndex, std::string name, SceneBuilder builder) {
    builders_[buildIndex] = Entry{std::move(name), std::move(builder)};
}

bool SceneManager::HasScene(int buildIndex) const { return builders_.count(buildIndex) > 0; }

void SceneManager::LoadScene(int buildIndex) {
    if (!HasScene(buildIndex)) {
        Log::Error("LoadScene: no scene with build index {}", buildIndex);
        return;
    }
    // Dropping pendingAsync_ makes this a direct load: ProcessPendingLoads then skips both the
    // frame count and the activation check.
    pending_ = buildIndex;
    pendingAsync_.reset();
    asyncFramesLeft_ = 0;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    if (!HasScene(buildIndex)) {
        Log::Error("LoadSceneAsync: no scene with build index {}", buildIndex);
        // The operation comes back already finished, so a caller waiting on isDone does not wait
        // forever.
        op->isDone = true;
        op->progress = 1;
        return op;
    }
    pending_ = buildIndex;
    pendingAsync_ = op;
    asyncFramesLeft_ = 1;  // one frame of "loading" before the switch
    return op;
}

void SceneManager::ProcessPendingLoads() {
    if (pending_ < 0) return;
    if (pendingAsync_) {
        // With the count at 1, the first call only lowers it to 0 and the second one may load.
        if (asyncFramesLeft_ > 0) {
            --asyncFramesLeft_;
            pendingAsync_->progress = 0.9f;
            return;
        }
        if (!pendingAsync_->allowSceneActivation) {
            pendingAsync_->progress = 0.9f;
            return;
        }
    }
    int index = pending_;
    auto op = pendingAsync_;
    // Cleared before the load, so a builder or listener that asks for another scene sets a new
    // pending index, which stays for the next call.
    pending_ = -1;
    pendingAsync_.reset();
    LoadImmediately(index);
    if (op) {
        op->progress = 1;
        op->isDone = true;
        if (op->completed) op->completed();
    }
}

void SceneManager::LoadImmediately(int buildIndex) {
    auto it = builders_.find(buildIndex);
    if (it == builders_.end()) {
        Log::Error("LoadScene: no scene with build index {}", buildIndex);
        return;
    }
    Engine& e = Engine::Current();
    if (active_) {
        active_->loaded_ = false;
        e.DestroyScene(active_);
    }
    scenes_.push_back(std::make_unique<Scene>(buildIndex, it->second.name));
    active_ = scenes_.back().get();
    {
        // The block closes the batch before the listeners below are called, so they see a fully
        // started scene.
        ConstructionBatch batch;
        it->second.builder(*active_);
    }
    // Iterates over a copy, since a listener may change sceneLoaded while it runs.
    auto listeners = sceneLoaded;
    for (auto& l : listeners)
        if (l) l(*active_);
}

}  // namespace engine
