/*
 * Awake runs the binding registrars; Start then destroys the object.
 */
#include "shell/lua/QualaEnvStarter.h"

#include "shell/lua/LuaHostBindings.h"

void QualaEnvStarter::Awake() { RegisterAllLuaBindings(); }

void QualaEnvStarter::Start() { engine::Destroy(gameObject()); }
