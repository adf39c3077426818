#pragma once
// Builds scene objects from scene and template files: the objects, their transforms, their
// components by registered type name and the member values set on them. A value written as
// {"$ref": "path"} names another object of the same tree ("a/b" from the tree's root object,
// "." the root itself), so scenes can wire their objects together. Values are set before any
// component wakes, as for a scene that is loaded.

#include <string>

#include "engine/core/scene_object.h"
#include "engine/res/scene_file.h"

namespace framework {

// Creates the tree under `parent` (null: the active scene's root). Throws std::runtime_error
// naming the object, component and member on a value that does not fit; nothing of the tree is
// left behind then.
engine::SceneObject* BuildSceneTree(const engine::res::SceneNode& node, engine::Transform* parent);

// Installs BuildSceneTree as the resource layer's scene builder.
void InstallSceneBuilder();

}  // namespace framework
