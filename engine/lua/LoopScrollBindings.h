#pragma once
// The engine's looped scroll list under host.engine.UI.LoopScrollRect; its
// cells hear "ScrollCellIndex" through components of their own. Idempotent.
//
//   list.totalCount = 40
//   list:RefillCells(0)
namespace engine::lua {

void RegisterLoopScrollBindings();

}  // namespace engine::lua
