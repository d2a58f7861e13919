#pragma once
// The Lua host's own script-facing classes, for Lua and for the component
// factory.
//
// Lua (under host.*): QualaManagerMain and QualaManager (Instance,
// SafeDoString, HasGameStart, CurrentGameFolder, RestartGame, QuitGame,
// CustomLoader, containerPathFolder), the Lua-bound components
// (LuaBehaviourBase, LuaBehaviour, LuaBehaviourMain, the contact forwarders),
// Injection, ValueType, SceneInjections, the
// contact records, OrvaneEngineObjectExtention.IsNull and
// LuaExtensions.ToTextureArray.
//
//   local main = host.QualaManagerMain.Instance
//   main:SafeDoString("print('hi')", true)           -- the flag is optional (default true)
//   local text, chunk = host.QualaManagerMain.CustomLoader("ui.menu")
//   local speed = this.injections[1].floatValue
//   local textures = host.LuaExtensions.ToTextureArray(list)   -- nil where list[i] is no texture

// Registers the shell's bindings (with the core's and the engine's) and the
// Lua host's. Idempotent; runs again after engine::lua::ResetBindings().
void RegisterLuaHostBindings();

// Start-up adds the binding registration of every layer above the shell
// here, once; the Lua environments' starter runs them all, after the host's,
// before it creates a state. Registrars must be idempotent; adding one twice
// keeps one.
void AddLuaBindingRegistrar(void (*registrar)());
void RegisterAllLuaBindings();

// Registers the components content places (QualaEnvStarter, LuaBehaviour,
// LuaBehaviourMain, SceneInjections, the contact forwarders, the two
// environment managers) with the component factory. Idempotent.
void RegisterLuaHostTypes();
