#pragma once
// Registers the core framework's content-placeable classes with the factory
// (idempotent; the player and tests call it before loading content).

void RegisterCoreTypes();
