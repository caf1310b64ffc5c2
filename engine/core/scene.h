// Scenes, addressed by build index. A load replaces every object except those marked to survive loads.
// Both the direct and the asynchronous load complete at a frame boundary (after LateUpdate): the direct load at
// the end of the frame in which it was asked for, the asynchronous one a frame later, reporting progress.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {}
    int buildIndex() const { return buildIndex_; }
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    // Root objects of this scene, in creation order.
    std::vector<GameObject*> GetRootGameObjects() const;

private:
    friend class SceneManager;
    friend class Engine;
    int buildIndex_;
    std::string name_;
    bool loaded_ = true;
};

struct AsyncOperation {
    float progress = 0;  // 0..1; 0.9 while waiting for activation
    bool isDone = false;
    bool allowSceneActivation = true;
    std::function<void()> completed;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    // Registers what a build index builds. The builder creates the scene's objects; their Awake/OnEnable run
    // when it returns (a construction batch), in execution order, so designer fields set by the builder are in
    // place before any component starts.
    void Register(int buildIndex, std::string name, SceneBuilder builder);
    bool HasScene(int buildIndex) const;
    int sceneCountInBuildSettings() const { return static_cast<int>(builders_.size()); }

    void LoadScene(int buildIndex);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    Scene* GetActiveScene() const { return active_; }
    Scene* dontDestroyOnLoadScene() const { return ddol_.get(); }
    Scene* templateScene() const { return templates_.get(); }

    // Called with the new scene after every load completes.
    std::vector<std::function<void(Scene&)>> sceneLoaded;

    // Engine internals.
    SceneManager();
    ~SceneManager();
    void ProcessPendingLoads();  // end of frame
    bool hasPendingLoad() const { return pending_ >= 0; }
    void LoadImmediately(int buildIndex);  // used at boot

private:
    struct Entry {
        std::string name;
        SceneBuilder builder;
    };
    std::map<int, Entry> builders_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // every scene ever made (pointers stay valid)
    Scene* active_ = nullptr;
    std::unique_ptr<Scene> ddol_;
    std::unique_ptr<Scene> templates_;
    int pending_ = -1;
    std::shared_ptr<AsyncOperation> pendingAsync_;
    int asyncFramesLeft_ = 0;
};

}  // namespace engine
