#pragma once
// Typed packages for games that talk to their own servers: a send package
// names its path and the response package it fills; converters (set by the
// game) turn them into bytes and back.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace TAMSEL {

using NetJson = nlohmann::json;

class INetPackage {
 public:
  virtual ~INetPackage() = default;
  virtual void ToJson() {}
  virtual void SerializeFromJson(const NetJson& /*data*/) {}
  // Parses the text and hands it to the form above; a text that is not JSON
  // throws std::invalid_argument naming why.
  virtual void SerializeFromJson(const std::string& text);
};

// Invariant-culture conversions of value texts; a bad text throws
// std::invalid_argument (a format error).
class StringConvertPackege : public INetPackage {
 public:
  static std::string To_string(const std::string& value) { return value; }
  static double To_double(const std::string& value);
  static float To_float(const std::string& value);
  static bool To_bool(const std::string& value);
  static std::uint8_t To_byte(const std::string& value);
  static std::int64_t To_long(const std::string& value);
  static int To_int(const std::string& value);
};

class HttpRevPackage;

class HttpPackage : public StringConvertPackege {
 public:
  virtual std::string MessageAPI() const { return "Unknown"; }
};

class HttpSendPackage : public HttpPackage {
 public:
  // The response package a successful reply fills; none unless overridden.
  virtual std::shared_ptr<HttpRevPackage> RelevantRevPackage() { return nullptr; }
};

class HttpRevPackage : public HttpPackage {};
class HttpPublicPackage : public StringConvertPackege {};
class SocketPackage : public INetPackage {};

// Packages a script builds: the path and a JSON body as text, and a response
// package keeping the reply's text and parsed JSON.
class ScriptRevPackage : public HttpRevPackage {
 public:
  std::string text;
  NetJson json;
  std::string MessageAPI() const override { return api; }
  void SerializeFromJson(const NetJson& data) override { json = data; }
  using HttpRevPackage::SerializeFromJson;
  std::string api = "Unknown";
};

class ScriptSendPackage : public HttpSendPackage {
 public:
  ScriptSendPackage(std::string messageApi, std::string bodyText)
      : api(std::move(messageApi)), body(std::move(bodyText)) {}
  std::string MessageAPI() const override { return api; }
  std::shared_ptr<HttpRevPackage> RelevantRevPackage() override;
  std::string api;
  std::string body;
  std::shared_ptr<ScriptRevPackage> response;
};

}  // namespace TAMSEL
