// Script faces of the transports. Members keep the names the scripts use.
#include "net/net_lua.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "net/data_holder.h"
#include "net/data_stream.h"
#include "net/dns_service.h"
#include "net/socket_helper.h"
#include "net/web/web_http.h"
#include "net/web/web_services.h"
#include "net/zel_websocket.h"

namespace net {

namespace lua = engine::lua;
using lua::LuaBytes;
using lua::LuaCallback;
using lua::ManualCall;
using lua::Value;

namespace {

// Bytes from a Lua string or a host byte array.
bool BytesArg(ManualCall& c, int pos, std::vector<uint8_t>& out) {
  // The string case comes first, then the host byte array. When neither fits, out is left as it
  // was and the caller decides what a refusal means.
  lua_State* L = c.L;
  // The exact type is compared because lua_isstring would also accept a number, which
  // lua_tolstring would then turn into text in place on the stack.
  if (lua_type(L, pos) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, pos, &n);
    // The length comes from Lua, not from a terminator, so zero bytes inside the string are kept.
    out.assign(s, s + n);
    return true;
  }
  Value v = c.Vobject(pos);
  if (auto* h = v.get_if<lua::HostObject>()) {
    if (auto* b = h->As<ByteBuffer>()) {
      // This is a copy, so work on out does not touch the buffer the script still holds.
      out = b->data;
      return true;
    }
  }
  return false;
}

// A byte argument: a Lua string, a host byte array, or nil.
bool IsBytes(lua_State* L, int i) {
  return lua_type(L, i) == LUA_TSTRING || lua::Traits<ByteBuffer*>::Is(L, i);
}
// Stands for an argument whose presence matters but whose value does not, as the second argument
// of GZipDeflate.
bool IsAny(lua_State*, int) { return true; }

using ConnectDelegate = lua::Delegate<void()>;
// An empty delegate becomes a null callback instead of a non-null wrapper around nothing, so
// whoever receives it can still test for absence. The lambda holds its own copy of the delegate,
// because the connect result can come after the script call has returned.
SocketHelper::ConnectCallback Wrap(const ConnectDelegate& d) {
  if (!d) return nullptr;
  return [d] { d(); };
}

// The same conversion for a plain Lua function, with the same rule that empty in means null out.
SocketHelper::ConnectCallback Wrap(const LuaCallback& cb) {
  if (!cb) return nullptr;
  return [cb] {
    // The test is repeated at the time of the call, so a callback that no longer tests true by
    // then is skipped rather than called.
    if (cb) cb.Call();
  };
}

// Byte arguments are taken as LuaBytes and unpacked to their data before the call. The getters for
// Url, Host and Path go through lambdas, while the entries that need several results, or a choice
// between nil and a table, work on the Lua stack by hand and set c.ret to the number of values
// they pushed.
void RegisterWebsocket(lua::Registry& r) {
  r.Enum<WsKind>("MessageType")
      .Value("None", WsKind::None).Value("Text", WsKind::Text).Value("Binary", WsKind::Binary)
      .Value("Ping", WsKind::Ping).Value("Pong", WsKind::Pong);
  // Scripts see just the length here, and no constructor is registered. GZipDeflate hands such
  // buffers out, and ConvertBytes2LuaByteBuffer turns one into a Lua string when the script needs
  // the contents.
  r.Class<ByteBuffer>("ByteBuffer").Property("Length", &ByteBuffer::Length);
  r.Class<ZelWebsocket>("ZelWebsocket")
      .CtorWith([](const std::string& url, const std::string& msg, const std::string& state, Value t) {
        // Construction goes through the New factory. The last argument may be any script value and
        // is moved on, not copied again.
        return ZelWebsocket::New(url, msg, state, std::move(t));
      })
      .Method("SetKeepAliveCfg", &ZelWebsocket::SetKeepAliveCfg)
      .Method("SetSendRecvTimeout", &ZelWebsocket::SetSendRecvTimeout)
      .Method("SetConnectTimeout", &ZelWebsocket::SetConnectTimeout)
      .Method("SetDNSTimeout", &ZelWebsocket::SetDNSTimeout)
      .Method("StartConnect", &ZelWebsocket::StartConnect)
      .Method("IsConnected", &ZelWebsocket::IsConnected)
      .Overloads("Destroy", [](ZelWebsocket& w) { w.Destroy(); },
                 [](ZelWebsocket& w, int32_t code) { w.Destroy(code); })
      .Method("BuildHttpHeader", &ZelWebsocket::BuildHttpHeader)
      .Overloads("SendBytes",
                 [](ZelWebsocket& w, const LuaBytes& d, WsKind k) { w.SendBytes(d.data, k); },
                 [](ZelWebsocket& w, const LuaBytes& d, int32_t k) { w.SendBytes(d.data, static_cast<WsKind>(k)); })
      .Method("SendPing", &ZelWebsocket::SendPing)
      .Method("SendPong", [](ZelWebsocket& w, const LuaBytes& d) { w.SendPong(d.data); })
      .Method("SendVoiceData", [](ZelWebsocket& w, const LuaBytes& d) { w.SendVoiceData(d.data); })
      .Method("GetNetDelay", &ZelWebsocket::GetNetDelay)
      .Property("_connState", &ZelWebsocket::connState, &ZelWebsocket::set_connState)
      .Property("IsUsedForVoiceCommunicate", &ZelWebsocket::IsUsedForVoiceCommunicate,
                &ZelWebsocket::set_IsUsedForVoiceCommunicate)
      .Property("Url", [](ZelWebsocket& w) { return w.Url(); })
      .Property("Host", [](ZelWebsocket& w) { return w.Host(); })
      .Property("Port", &ZelWebsocket::Port)
      .Property("Path", [](ZelWebsocket& w) { return w.Path(); })
      .ManualVar(
          "Headers",
          [](ManualCall& c) {
            auto* w = c.Self<ZelWebsocket>();
            // No socket and no headers both end as nil, while a header list that exists but is
            // empty gives an empty table.
            auto h = w ? w->Headers() : std::nullopt;
            if (!h) {
              lua_pushnil(c.L);
            } else {
              // Each read builds a fresh table, so a script that edits it changes nothing on the
              // socket until it assigns the table back to Headers.
              lua_createtable(c.L, 0, static_cast<int>(h->size()));
              for (auto& [k, v] : *h) {
                lua_pushlstring(c.L, v.data(), v.size());
                // lua_setfield pops the value and leaves the table at -2 for the next round. Names
                // become keys, so if a name occurs twice the later value replaces the earlier one.
                lua_setfield(c.L, -2, k.c_str());
              }
            }
            c.ret = 1;
          },
          [](ManualCall& c) {
            auto* w = c.Self<ZelWebsocket>();
            if (!w) return;
            lua_State* L = c.L;
            // The assigned value is the last one on the stack. Its absolute index is kept because
            // lua_next pushes keys and values, which would shift a relative index.
            const int top = lua_gettop(L);
            // Assigning nil passes on nullopt, which is not the same as assigning an empty table,
            // which passes on an empty list.
            if (lua_isnil(L, top)) return w->SetHeaders(std::nullopt);
            if (!lua_istable(L, top)) c.TypeError(top, "table");
            ZelWebsocket::HeaderList list;
            // A nil key tells lua_next to start at the first pair.
            lua_pushnil(L);
            while (lua_next(L, top)) {
              list.emplace_back(c.Vstring(-2), c.Vstring(-1));
              // Drops the value but leaves the key on the stack, since lua_next needs it to find
              // the following pair.
              lua_pop(L, 1);
            }
            // A Lua table has no order of its own: names are written sorted.
            std::sort(list.begin(), list.end());
            w->SetHeaders(std::move(list));
          })
      // Plain GETs through the scripts' web requests; the handle is polled like WebRequest.Get's.
      .Method("WWWSafe", lua::Static([](const std::string& url) {
                auto w = web::WebRequest::Get(web::Web().driver, url);
                // The request is already started when the script receives it, so the script has
                // only to poll the handle.
                w->SendWebRequest();
                return w;
              }))
      .Method("WWWSafeGzip", lua::Static([](const std::string& url) {
                // This header is the one difference from WWWSafe. It tells the server that a
                // gzip-compressed reply is acceptable.
                const web::HeaderTable h{{"Accept-Encoding", "gzip"}};
                auto w = web::WebRequest::Get(web::Web().driver, url, &h);
                w->SendWebRequest();
                return w;
              }))
      .Const("RecvBufferSize", ZelWebsocket::RecvBufferSize)
      .Const("ConnStateInit", ZelWebsocket::ConnStateInit)
      .Const("ConnStateConnecting", ZelWebsocket::ConnStateConnecting)
      .Const("ConnStateConnected", ZelWebsocket::ConnStateConnected)
      .Const("ConnStateClosed", ZelWebsocket::ConnStateClosed)
      .Const("ACCESORY_MESSAGE_CODE_VOICE_DATA", ZelWebsocket::ACCESORY_MESSAGE_CODE_VOICE_DATA)
      .Manual(
          "ParseIpFromHost",
          [](ManualCall& c) {
            // Two values are returned in either case, a flag and then the address text or nil, so
            // a script can unpack both without counting results. The host is argument 1 because no
            // object comes before it.
            auto a = ZelWebsocket::ParseIpFromHost(c.Vstring(1));
            lua_pushboolean(c.L, a.has_value());
            if (a) lua_pushlstring(c.L, a->text.data(), a->text.size());
            else lua_pushnil(c.L);
            c.ret = 2;
          },
          true, {{lua::Arg<std::string>}})
      .Manual(
          "GZipDeflate",
          [](ManualCall& c) {
            // The number of arguments picks the result form. With one argument the script gets a
            // Lua string; with two it gets a flag and a ByteBuffer. The second argument is never
            // read, only counted.
            const bool two = c.ArgsCount() >= 2;
            std::vector<uint8_t> in;
            // A nil input enters this branch without BytesArg being called. A value that is not
            // nil enters it only when BytesArg refuses it, and then the next line raises.
            if (lua_isnoneornil(c.L, 1) || !BytesArg(c, 1, in)) {
              if (!lua_isnoneornil(c.L, 1)) throw lua::ScriptError("GZipDeflate: bytes expected");
              if (two) {
                // A nil input is not an error here. It gives false and nil in the two-result form
                // and an empty string in the other.
                lua_pushboolean(c.L, 0);
                lua_pushnil(c.L);
                c.ret = 2;
              } else {
                lua_pushlstring(c.L, "", 0);
                c.ret = 1;
              }
              return;
            }
            auto out = ZelWebsocket::GZipDeflate(in);  // corrupt data raises to the script
            if (two) {
              // In this form false stands for a nil input alone, because corrupt data has already
              // raised above and never reaches this flag.
              lua_pushboolean(c.L, 1);
              // The buffer is shared with the script side, so it stays alive after this call for
              // as long as the script holds it. The bytes are moved into it to avoid a second
              // copy.
              auto b = std::make_shared<ByteBuffer>();
              b->data = std::move(out);
              lua::TraitsOf<std::shared_ptr<ByteBuffer>>::Push(c.L, b);
              c.ret = 2;
            } else {
              lua_pushlstring(c.L, reinterpret_cast<const char*>(out.data()), out.size());
              c.ret = 1;
            }
          },
          true, {{&IsBytes}, {&IsBytes, &IsAny}})
      .Manual(
          "ConvertBytes2LuaByteBuffer",
          [](ManualCall& c) {
            std::vector<uint8_t> b;
            // There is no separate nil case as in GZipDeflate: whatever BytesArg refuses raises an
            // error.
            if (!BytesArg(c, 1, b)) throw lua::ScriptError("ConvertBytes2LuaByteBuffer: bytes expected");
            lua_pushlstring(c.L, reinterpret_cast<const char*>(b.data()), b.size());
            c.ret = 1;
          },
          true, {{&IsBytes}});
}

// 64-bit integers as scripts see them (as "pb" does): a number while exact (|v| <= 2^53), beyond
// that a "#"-prefixed decimal text; written values may be either.
template <class I>
Value Int64Out(I v) {
  // Up to 2^53, which is 9007199254740992, a double holds every whole number exactly. That value
  // is still returned as a number, while 9007199254740993 becomes the text "#9007199254740993".
  constexpr I limit = I{1} << 53;
  // The lower bound is skipped for unsigned types, where -limit would wrap round to a huge
  // positive value and make small numbers fail the test.
  if (v <= limit && (std::is_unsigned_v<I> || v >= -limit)) return Value(static_cast<double>(v));
  return Value("#" + std::to_string(v));
}

// The reverse of Int64Out. Text must carry the "#" prefix, so "12" is refused while "#12" gives
// 12, and for a signed type "#-5" gives -5.
template <class I>
I Int64In(const Value& v) {
  // Numbers go through the checked conversion every integer argument takes.
  if (v.is<double>() || v.is<int64_t>()) return lua::TraitsOf<I>::From(v);
  const std::string* s = v.get_if<std::string>();
  // The size test also refuses a lone "#", which has no digits after it. Other kinds of value, nil
  // among them, leave s null and end in the same error.
  if (!s || s->size() < 2 || (*s)[0] != '#') throw std::runtime_error("number or \"#\" string expected");
  const char* first = s->data() + 1;
  const char* last = s->data() + s->size();
  I out{};
  auto [end, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || end != last) throw std::runtime_error("number or \"#\" string expected");
  return out;
}

// Seek results, Position and Length are cast to double, which is exact up to 2^53. ReadSInt64 and
// WriteSInt64 go through Int64Out and Int64In instead, so a script can read a value of any size
// and write it back unchanged. The other 64-bit members are bound directly and do not use the "#"
// text.
void RegisterDataStream(lua::Registry& r) {
  using S = DataStream;
  r.Enum<S::SeekOrigin>("SeekOrigin")
      .Value("Begin", S::SeekOrigin::Begin).Value("Current", S::SeekOrigin::Current)
      .Value("End", S::SeekOrigin::End);
  // Overloads are told apart by their arguments: the constructor takes nothing, bytes, or bytes
  // with two integers, and Seek takes its origin as the enum or as a plain integer cast to it.
  r.Class<S>("DataStream")
      .CtorWith([] { return std::make_shared<S>(); },
                [](const LuaBytes& b) { return std::make_shared<S>(std::span<const uint8_t>(b.data)); },
                [](const LuaBytes& b, int32_t i, int32_t n) { return std::make_shared<S>(std::span<const uint8_t>(b.data), i, n); })
      .Method("Close", &S::Close)
      .Method("SetBigEndian", &S::SetBigEndian)
      .Method("IsBigEndian", &S::IsBigEndian)
      .Method("ToByteArray", [](S& s) { return LuaBytes(s.ToByteArray()); })
      // 64-bit integers arrive through the checked conversions: a fraction is cut off, a
      // value outside the type is an argument error.
      .Overloads("Seek",
                 [](S& s, int64_t off, S::SeekOrigin o) { return static_cast<double>(s.Seek(off, o)); },
                 [](S& s, int64_t off, int32_t o) { return static_cast<double>(s.Seek(off, static_cast<S::SeekOrigin>(o))); })
      .Property("Position", [](S& s) { return static_cast<double>(s.Position()); },
                [](S& s, int64_t p) { s.SetPosition(p); })
      .Property("Length", [](S& s) { return static_cast<double>(s.Length()); })
      .Overloads("WriteRaw", [](S& s, const LuaBytes& b) { s.WriteRaw(b.data); },
                 [](S& s, const LuaBytes& b, int32_t o, int32_t n) { s.WriteRaw(b.data, o, n); })
      .Method("WriteByte", &S::WriteByte).Method("WriteUByte", &S::WriteUByte)
      .Method("WriteSByte", &S::WriteSByte)
      .Method("WriteInt16", &S::WriteInt16).Method("WriteUInt16", &S::WriteUInt16)
      .Method("WriteSInt16", &S::WriteSInt16)
      .Method("WriteInt32", &S::WriteInt32).Method("WriteUInt32", &S::WriteUInt32)
      .Method("WriteSInt32", &S::WriteSInt32)
      .Method("WriteLong", &S::WriteLong)
      .Method("WriteSInt64", [](S& s, const Value& v) { s.WriteSInt64(Int64In<int64_t>(v)); })
      .Method("WriteInt64", &S::WriteInt64).Method("WriteUInt64", &S::WriteUInt64)
      .Method("WriteFloat", &S::WriteFloat).Method("WriteDouble", &S::WriteDouble)
      .Method("WriteString8", [](S& s, const std::string& t) { s.WriteString8(t); })
      .Method("WriteString16", [](S& s, const std::string& t) { s.WriteString16(t); })
      .Method("ReadByte", &S::ReadByte).Method("ReadUByte", &S::ReadUByte)
      .Method("ReadSByte", &S::ReadSByte)
      .Method("ReadInt16", &S::ReadInt16).Method("ReadUInt16", &S::ReadUInt16)
      .Method("ReadSInt16", &S::ReadSInt16)
      .Method("ReadInt32", &S::ReadInt32).Method("ReadSInt32", &S::ReadSInt32)
      .Method("ReadUInt32", &S::ReadUInt32)
      .Method("ReadFloat", &S::ReadFloat).Method("ReadDouble", &S::ReadDouble)
      .Method("ReadLong", &S::ReadLong).Method("ReadInt64", &S::ReadInt64)
      .Method("ReadUInt64", &S::ReadUInt64)
      .Method("ReadSInt64", [](S& s) { return Int64Out(s.ReadSInt64()); })
      .Method("ReadString8", &S::ReadString8).Method("ReadString16", &S::ReadString16)
      .Overloads("ReadStringByLength", [](S& s, int32_t n) { return s.ReadStringByLength(n); },
                 [](S& s, int32_t n, bool utf8) { return s.ReadStringByLength(n, utf8); });
}

// Members registered with lua::Static need no holder, the others work on one. GetTimeStamp is
// static in C++ but is registered with an unused object parameter, so scripts call it on a holder.
void RegisterDataHolder(lua::Registry& r) {
  using H = DataHolder;
  // Reading mRecvDataCache or mRecvData gives the script its own LuaBytes value. To change the
  // holder's bytes the script must assign the whole value back, which replaces the vector directly
  // and does not pass through PushData.
  r.Class<H>("DataHolder")
      .CtorWith([] { return std::make_shared<H>(); })
      .Method("PushData", [](H& h, const LuaBytes& b, int32_t n) { h.PushData(b.data, n); })
      .Method("IsFinished", &H::IsFinished)
      .Method("SoketDecryptData", [](H& h) { return LuaBytes(h.SoketDecryptData()); })
      .Method("RemoveFromHead", &H::RemoveFromHead)
      .Method("Reset", &H::Reset)
      .Property("Count", &H::Count)
      .Property("Capacity", &H::Capacity)
      .Property("mRecvDataCache", [](H& h) { return LuaBytes(h.mRecvDataCache); },
                [](H& h, const LuaBytes& b) { h.mRecvDataCache = b.data; })
      .Property("mRecvData", [](H& h) { return LuaBytes(h.mRecvData); },
                [](H& h, const LuaBytes& b) { h.mRecvData = b.data; })
      .Method("SocketBodyCrevasseData", &H::SocketBodyCrevasseData)
      .Method("GetTimeStamp", [](H&) { return static_cast<double>(H::GetTimeStamp()); })
      .Method("SoketEncrypData", lua::Static([](const LuaBytes& b, int32_t i) { return LuaBytes(H::SoketEncrypData(b.data, i)); }))
      .Method("GetSendMap", lua::Static([](int32_t i) { return LuaBytes(H::GetSendMap(i)); }))
      .Method("GetReceiveMap", lua::Static([](int32_t i) { return LuaBytes(H::GetReceiveMap(i)); }))
      .Method("CheckCodeByte", lua::Static([](const LuaBytes& b, uint8_t seed) { return H::CheckCodeByte(b.data, seed); }))
      .Method("SoketHeadEncrypData", lua::Static(&H::SoketHeadEncrypData))
      .Method("ScoketCheckCodeEncrypData", lua::Static(&H::ScoketCheckCodeEncrypData))
      .Method("ScoketCheckCodeCrevasseData", lua::Static(&H::ScoketCheckCodeCrevasseData))
      .Method("ScoketHeadCrevasseData", lua::Static(&H::ScoketHeadCrevasseData));
}

// Connect has two script forms that meet in the same C++ call. Wrap turns either kind of callback
// into a ConnectCallback, so SocketHelper need not know whether a plain function or a delegate was
// given.
void RegisterSocketHelper(lua::Registry& r) {
  using T = SocketHelper;
  r.Class<T>("SocketHelper")
      .CtorWith([] { return T::New(); })
      .Method("CreateSocket", lua::Static([](const std::string& name) { return T::CreateSocket(name); }))
      .Method("SetIp", [](T& t, const std::string& ip, int32_t p) { t.SetIp(ip, p); })
      .Overloads("Connect",
                 [](T& t, const std::string& addr, int32_t p, LuaCallback ok, LuaCallback fail) {
                   // Either callback may be empty on its own; Wrap then passes null for that one
                   // only.
                   t.Connect(addr, p, Wrap(ok), Wrap(fail));
                 },
                 // Callbacks made with SocketHelper.ConnectCallback.
                 [](T& t, const std::string& addr, int32_t p, ConnectDelegate ok, ConnectDelegate fail) {
                   t.Connect(addr, p, Wrap(ok), Wrap(fail));
                 })
      .Method("isConnect", &T::isConnect)
      .Method("LuaSendMessgeData", [](T& t, std::shared_ptr<DataStream> s) {
        // A null stream is dropped silently, since the member needs an actual object to refer to
        // and the script gets no error.
        if (s) t.LuaSendMessgeData(*s);
      })
      .Method("GetStreamDataFormCSharp", lua::Static(&T::GetStreamDataFormCSharp))
      .Method("NotifyClientToReceieveData", &T::NotifyClientToReceieveData)
      .Method("ClearReceieveData", &T::ClearReceieveData)
      .Method("Closed", &T::Closed)
      .Method("ConnectCallBack", &T::ConnectCallBack)
      .Method("ConnectFailCallBack", &T::ConnectFailCallBack)
      .Method("Dispose", &T::Dispose);
}

void RegisterDnsService(lua::Registry& r) {
  using D = DnsService;
  // A missing optional becomes an empty Value, so a failed lookup can be told from an empty
  // string. The lambdas below capture this helper by copy because they outlive this function.
  auto opt = [](const std::optional<std::string>& s) { return s ? Value(*s) : Value(); };
  // No constructor is registered, so scripts work with a service object that is handed to them and
  // do not create one here.
  r.Class<D>("DnsService")
      .Base<framework::Manager>()
      .Method("SetHttpDnsAccount", [](D& d, const std::string& a, const std::string& k) { d.SetHttpDnsAccount(a, k); })
      .Method("HttpDnsEnabled", &D::HttpDnsEnabled)
      .Method("HttpDnsPreResolveHosts", [](D& d, const std::vector<std::string>& h) { d.HttpDnsPreResolveHosts(h); })
      .Method("HttpDnsParseHost", [opt](D& d, const std::string& h) { return opt(d.HttpDnsParseHost(h)); })
      .Method("ParseIpFromHost", [opt](D& d, const std::string& h) { return opt(d.ParseIpFromHost(h)); })
      .Method("ParseIpFromUrl", [](D& d, const std::string& u) { return d.ParseIpFromUrl(u); })
      .Manual("TryParseIpFromUrl", [](ManualCall& c) {
        auto* d = c.Self<D>();
        if (!d) throw lua::ScriptError("TryParseIpFromUrl: DnsService expected");
        // The URL is argument 2 because this entry is called on an object, which takes place 1;
        // compare ParseIpFromHost of ZelWebsocket, which reads its text from place 1.
        auto res = d->TryParseIpFromUrl(c.Vstring(2));
        // The flag, the URL and the host are pushed whether or not anything was replaced, so
        // scripts can count on three results and must look at the first to learn what happened.
        lua_pushboolean(c.L, res.replaced);
        lua_pushlstring(c.L, res.url.data(), res.url.size());
        lua_pushlstring(c.L, res.host.data(), res.host.size());
        c.ret = 3;
      }, false, {{lua::Arg<std::string>}});
}

}  // namespace

// RegisterNetLua does not call this, so the caller must do so as well. Without it, scripts have no
// ConnectCallback to build the delegates that the second form of SocketHelper's Connect accepts.
void RegisterSocketHelperModuleLua(lua::Registry& r) { lua::DelegateCtor<void()>(r, "ConnectCallback"); }

// A further transport class reaches the scripts only once its own register function is called from
// here.
void RegisterNetLua(lua::Registry& r) {
  RegisterWebsocket(r);
  RegisterDataStream(r);
  RegisterDataHolder(r);
  RegisterSocketHelper(r);
  RegisterDnsService(r);
}

}  // namespace net
