/*
 * Joins stored setting strings into a two-line rights notice and a slash-terminated base address.
 */
#include "core/SettingAsset.h"

std::string SettingAsset::GetCopyRightString() const {
  return code6 + " " + code3 + " " + code2 + "\n" + code1 + " " + code4 + " " + code5;
}

std::string SettingAsset::GetBaseUrl() const { return BaseUrl + "/" + RootFolder + "/" + BuildTime + "/"; }
