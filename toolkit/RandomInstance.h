#pragma once
// Keeps making copies of a template object at random places and angles, one
// every RandomTime seconds, as children of the template's parent.
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

class RandomInstance : public engine::Component {
 public:
  engine::Ref<engine::GameObject> templet;  // this object or one of its descendants
  float RandomTime = 0.f;                   // seconds between two copies
  int Num = 0;                              // copies to make; 0 or less: endless
  int timeNow = 0;                          // copies made so far
  engine::Vector3 RandomRot1;
  engine::Vector3 RandomRot2;
  float RotQuater = 0.f;  // rotation step; 0 or less: copies keep the template's rotation
  engine::Vector3 lastRot;
  engine::Vector3 RandomPos1;
  engine::Vector3 RandomPos2;
  float PosQuater = 0.f;  // position step; 0 or less: copies keep the template's position
  engine::Vector3 lastPos;

  engine::GameObject* Templet() const { return templet.get(); }
  // Refuses (logs, and empties the property) an object outside this one.
  void SetTemplet(engine::GameObject* value);

  // One axis: a multiple of step within half the span either side of 0,
  // drawn again while it equals last. Ends also when the span allows no
  // other value than last.
  static float DrawAxis(float span1, float span2, float step, float last);

  // Makes one copy now (the timer calls it); returns it, null without a template.
  engine::GameObject* MakeCopy();

  void Start() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<RandomInstance>& f) {
    f.Field("templet", &RandomInstance::templet)
        .Field("RandomTime", &RandomInstance::RandomTime)
        .Field("Num", &RandomInstance::Num)
        .Field("timeNow", &RandomInstance::timeNow)
        .Field("RandomRot1", &RandomInstance::RandomRot1)
        .Field("RandomRot2", &RandomInstance::RandomRot2)
        .Field("RotQuater", &RandomInstance::RotQuater)
        .Field("lastRot", &RandomInstance::lastRot)
        .Field("RandomPos1", &RandomInstance::RandomPos1)
        .Field("RandomPos2", &RandomInstance::RandomPos2)
        .Field("PosQuater", &RandomInstance::PosQuater)
        .Field("lastPos", &RandomInstance::lastPos);
  }

 private:
  void ScheduleNext();
  void OnTimer();
  static engine::Vector3 DrawVector(const engine::Vector3& a, const engine::Vector3& b, float step,
                                    const engine::Vector3& last);
};
