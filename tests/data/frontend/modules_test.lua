-- Cases of the native modules `binary` and `vudezor`, run inside a bridge
-- interpreter by test_modules.cpp. Every function of T is one case; it
-- raises an error (with a message) when a check fails. The C++ side sets
-- the global `tmpdir` (a folder ending in "/") holding the files it wrote.

T = {}

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

local function eq(a, b, what)
  if a ~= b then error((what or "value") .. ": " .. show(a) .. " ~= " .. show(b), 2) end
end

local function near(a, b, tol, what)
  if type(a) ~= "number" or math.abs(a - b) > tol then
    error((what or "value") .. ": " .. show(a) .. " not near " .. show(b), 2)
  end
end

local function same_list(a, b, what)
  eq(type(a), "table", what)
  eq(#a, #b, (what or "list") .. " length")
  for i = 1, #b do eq(a[i], b[i], (what or "list") .. "[" .. i .. "]") end
end

-- The call must raise a Lua error whose message contains pattern.
local function raises(pattern, f, ...)
  local ok, msg = pcall(f, ...)
  if ok then error("no error raised (expected " .. pattern .. ")", 2) end
  if not string.find(tostring(msg), pattern, 1, true) then
    error("unexpected error: " .. tostring(msg), 2)
  end
end

local function nres(...) return select("#", ...) end

local maxi, mini = math.maxinteger, math.mininteger

-- ---- binary: readers ----

function T.reader_values()
  eq(binary.ri08("\255"), -1)
  eq(binary.ri08("\255", 0, nil, false), 255)
  eq(math.type(binary.ri08("\1")), "integer")
  eq(binary.ri16("\52\18"), 4660)
  eq(binary.ri16("\255\255", 0, nil, false), 65535)
  eq(binary.ri16("\255\255"), -1)
  eq(binary.ri32("\255\255\255\255"), -1)
  eq(binary.ri32("\255\255\255\255", 0, nil, false), -1) -- signed has no effect
  eq(binary.ri32("\0\0\0\128"), -2147483648)
  eq(binary.rf32("\0\0\128\63"), 1.0)
  eq(math.type(binary.rf32("\0\0\128\63")), "float")
  eq(binary.ri08("abc", 2), 99)
  eq(binary.ri08(7), 55) -- a number reads as its string form "7"
end

function T.reader_counts()
  eq(binary.ri32("abc"), nil)
  same_list(binary.ri32("abc", 0, 5), {})
  same_list(binary.ri08("\1\2\3\4", 0, 10), {1, 2, 3, 4})
  same_list(binary.ri08("\1\2\3\4", 0, 0), {})
  same_list(binary.ri16("\1\0\2\0\3", 0, 9), {1, 2})
  same_list(binary.ri08("\1\2\3\4", 1, 2), {2, 3})
  same_list(binary.rf32("\0\0\128\63\0\0\0\64", 0, 2), {1.0, 2.0})
  eq(binary.ri08("\5", 0, nil), 5) -- a nil count gives a single value
  eq(nres(binary.ri08()), 0)
  eq(nres(binary.rf32()), 0)
end

function T.reader_out_of_range()
  local s = "\1\2\3\4"
  eq(binary.ri08(s, -1), nil)
  eq(binary.ri08(s, 4), nil)
  eq(binary.ri08(s, 5), nil)
  eq(binary.ri08(s, maxi), nil)
  eq(binary.ri08(s, mini), nil)
  same_list(binary.ri08(s, -1, 2), {})
  same_list(binary.ri08(s, 0, -1), {})
  same_list(binary.ri08(s, 0, mini), {})
  same_list(binary.ri32(s, 0, maxi), {67305985})
  same_list(binary.ri32(s, 1, maxi), {})
  same_list(binary.ri16(s, maxi, maxi), {})
  same_list(binary.ri08(s, 2.5, 1), {1}) -- a non-integer offset reads as 0
  same_list(binary.ri08(s, 0, 1.5), {})  -- and so does a non-integer count
  eq(binary.ri08({}), nil)
  same_list(binary.ri08({1, 2, 3}, 0, 3), {}) -- a table has no bytes
end

-- ---- binary: writers ----

function T.writers()
  eq(binary.ci16({1, -1}), "\1\0\255\255")
  eq(binary.ci08({2.5}), "\0")
  eq(binary.ci08({300}), "\44")
  eq(binary.ci08({"7", "x"}), "\7\0")
  eq(binary.ci32({-2, 256}, false), "\254\255\255\255\0\1\0\0")
  eq(binary.cf32({1}), "\0\0\128\63")
  eq(binary.cf32({"x", 2}), "\0\0\0\0\0\0\0\64")
  eq(binary.ci08({}), "")
  eq(binary.cf32({}), "")
  eq(binary.ci32({maxi}), "\255\255\255\255")
  raises("table expected", binary.ci08, "abc")
  raises("table expected", binary.cf32)
  -- round trip through the readers
  same_list(binary.ri16(binary.ci16({-3, 7, 32767}), 0, 3), {-3, 7, 32767})
end

-- ---- binary: strings ----

function T.strings()
  local s = "ab\0cd"
  eq(binary.rstr(s), s)
  eq(binary.rstr(s, 0), s)
  eq(binary.rstr(s, 1), "b")
  eq(binary.rstr(s, 3), "cd")
  eq(binary.rstr(s, 5), "")
  eq(binary.rstr(s, 1, 3), "b\0c")
  eq(binary.rstr(s, 3, 10), "cd")
  eq(binary.rstr(s, 0, -1), s)
  eq(binary.rstr(s, 1, -1), "b")
  eq(binary.rstr(s, 0, 0), "")
  eq(nres(binary.rstr()), 0)
  eq(binary.cstr(s), "ab\0")
  eq(binary.cstr(s, false), "ab")
  eq(binary.cstr("abc"), "abc\0")
  eq(binary.cstr("", false), "")
  eq(nres(binary.cstr()), 0)
end

function T.strings_out_of_range()
  local s = "ab\0cd"
  eq(binary.rstr(s, -1), "")
  eq(binary.rstr(s, 6), "")
  eq(binary.rstr(s, maxi), "")
  eq(binary.rstr(s, mini, 2), "")
  eq(binary.rstr(s, 1, -2), "")
  eq(binary.rstr(s, 1, mini), "")
  eq(binary.rstr(s, 2, maxi), "\0cd")
  eq(binary.rstr(s, maxi, maxi), "")
  eq(binary.rstr({}, 0, 3), "")
end

-- ---- phoneme sets ----

local Inventory = {}
Inventory.__index = Inventory
local function inventory(names, cats)
  return setmetatable({names = names, cats = cats}, Inventory)
end
function Inventory:list() return self.names end
function Inventory:categorize(name)
  for i, n in ipairs(self.names) do if n == name then return self.cats[i] end end
  return "none"
end

local function aksil()
  return vudezor.clpd(inventory({"a", "k", "sil"}, {"vowel", "stop", "silence"}))
end

function T.phoneset_methods()
  local set = aksil()
  same_list(set:list(), {"a", "k", "sil"})
  eq(set:index("a"), 0)
  eq(math.type(set:index("a")), "float")
  eq(set:index("sil"), 2)
  same_list(set:index({"sil", "a"}), {2, 0})
  eq(set:categorize("k"), "stop")
  same_list(set:categorize({"a", "sil"}), {"vowel", "silence"})
  local n = set:index("zz")
  if not (n == -1 or n == 0 or n == 1 or n == 2) then error("index of unknown name: " .. n) end
end

function T.phoneset_categories()
  local set = vudezor.clpd(inventory({"x", "a", "b", "c"}, {"Vowel", "vowel", "stop ", 4}))
  eq(set:categorize("x"), nil)
  eq(set:categorize("b"), nil)
  eq(set:categorize("c"), nil)
  local t = set:categorize({"x", "a"})
  eq(t[1], nil)
  eq(t[2], "vowel")
  same_list(vudezor.clpd(inventory({}, {})):list(), {})
  -- numbers in the list become names in their string form
  same_list(vudezor.clpd(inventory({1, 2.5}, {"vowel", "stop"})):list(), {"1", "2.5"})
end

function T.phoneset_bad_inventories()
  -- duplicate names: no set
  eq(vudezor.clpd(inventory({"a", "a"}, {"vowel", "vowel"})), nil)
  -- errors of the inventory's methods reach the caller
  raises("boom", vudezor.clpd, {list = function() error("boom") end})
  raises("boom", vudezor.clpd, {list = function() return {"a"} end,
                                categorize = function() error("boom") end})
  raises("must return a table", vudezor.clpd, {list = function() return "a" end})
  raises("not a string", vudezor.clpd, {list = function() return {{}} end})
  raises("nil value", vudezor.clpd, nil)
end

function T.phoneset_wrong_kind()
  local set = aksil()
  raises("lirenta.PhonemeSet expected", set.list, {})
  raises("lirenta.PhonemeSet expected", set.index, 5, "a")
  local dict = vudezor.crcc({phoneme_dict = inventory({"a"}, {"vowel"})}, "")
  raises("lirenta.PhonemeSet expected", set.list, dict)
  raises("not a string", set.index, set, {"a", {}})
  raises("string expected", set.categorize, set, nil)
end

-- ---- context-rule dictionaries ----

local function holder()
  return {phoneme_dict = inventory({"a", "k", "sil"}, {"vowel", "stop", "silence"})}
end
local rules = "# rules\n/a/ * *, * * *, =1:0:0\n* * *, /k/ * *, 1:-1:0\n"

function T.dict_apply()
  local dict = vudezor.crcc(holder(), rules)
  local v = {5, 4, 3}
  eq(nres(dict:apply({"a", "k", "k"}, {"sil", "sil", "sil"}, v)), 0)
  same_list(v, {1, 4, 3})
  v = {5, 4, 3}
  dict:apply({"k", "k", "k"}, {"k", "sil", "sil"}, v)
  same_list(v, {6, 2, 3})
  v = {5, 4, 3}
  dict:apply({"k", "k", "k"}, {"sil", "sil", "sil"}, v) -- no rule matches
  same_list(v, {5, 4, 3})
  raises("not a string", dict.apply, dict, {"a", "k"}, {"k", "k", "k"}, v)
  raises("table expected", dict.apply, dict, "a", {"k", "k", "k"}, v)
  raises("lirenta.ContextRuleDict expected", dict.apply, aksil(), {}, {}, {})
end

function T.dict_bytes()
  local dict = vudezor.crcc(holder(), rules)
  local bytes = binary.ccxc(dict)
  eq(#bytes, 4 + 42 * 2)
  eq(binary.ri32(bytes), 2)
  local d2 = binary.rcxc(holder(), bytes)
  eq(binary.ccxc(d2), bytes)
  local d3 = binary.rcxc(holder(), "xyz" .. bytes, 3)
  eq(binary.ccxc(d3), bytes)
  local v = {5, 4, 3}
  d3:apply({"a", "k", "k"}, {"sil", "sil", "sil"}, v)
  same_list(v, {1, 4, 3})
  eq(nres(binary.rcxc(holder())), 0)
  eq(binary.rcxc(holder(), "\1\0"), nil)
  eq(binary.rcxc(holder(), bytes:sub(1, -2)), nil)
  eq(binary.rcxc(holder(), bytes, -1), nil)
  eq(binary.rcxc(holder(), bytes, #bytes + 1), nil)
  eq(binary.rcxc(holder(), bytes, maxi), nil)
  eq(binary.rcxc(holder(), {}), nil)
  raises("nil value", binary.rcxc, nil, bytes)
  raises("lirenta.ContextRuleDict expected", binary.ccxc, aksil())
  raises("lirenta.ContextRuleDict expected", binary.ccxc)
  -- the dictionary keeps its own phoneme set
  collectgarbage()
  collectgarbage()
  eq(binary.ccxc(d2), bytes)
end

function T.dict_from_bad_holders()
  eq(vudezor.crcc({phoneme_dict = inventory({"a", "a"}, {"vowel", "vowel"})}, rules), nil)
  raises("string expected", vudezor.crcc, holder(), nil)
  raises("boom", vudezor.crcc, {phoneme_dict = {list = function() error("boom") end}}, "")
end

-- ---- power mean ----

function T.power_mean()
  eq(vudezor.sfmx({2, 2, 2}, 5), 2)
  eq(vudezor.sfmx({1, 2, 3}, 1), 2)
  near(vudezor.sfmx({0, 4}, 2), 2.8284271, 1e-6)
  local e = vudezor.sfmx({}, 2)
  eq(e ~= e, true, "empty table gives NaN")
  raises("table expected", vudezor.sfmx, 3, 1)
end

-- ---- network models ----

local function model_j_bytes()
  -- N = 2 inputs, H = 1 hidden: header, W1 (1 x 2), b1, W2 (3 x 1), b2.
  return binary.cf32({2, 1, 0.5, -0.5, 0.1, 1, 2, 3, 0, 0, 0})
end

local function model_u_bytes()
  -- 3 symbols, embedding 1, output 1, hidden 1 and 1: 34 values.
  local v = {3, 1, 1, 1, 1, 0}
  for i = 7, 34 do v[i] = (i % 5) * 0.1 end
  return binary.cf32(v)
end

local function model_f_bytes()
  -- 7 inputs, 1 mixture, hidden 1 and 1: 93 values.
  local v = {7, 1, 1, 1}
  for i = 5, 93 do v[i] = (i % 7) * 0.05 end
  return binary.cf32(v)
end

function T.model_loaders()
  eq(nres(vudezor.ldfm()), 0)
  eq(vudezor.ldfm(tmpdir .. "missing.bin"), nil)
  eq(vudezor.ldjm(tmpdir .. "model_j.bin") ~= nil, true, "model J from a file")
  eq(vudezor.ldjm(tmpdir .. "model_j_plus2.bin") ~= nil, true, "trailing bytes ignored")
  eq(vudezor.ldjm(model_j_bytes() .. "\0\0", true), nil)
  eq(vudezor.ldjm(model_j_bytes():sub(1, 40), true), nil) -- one value short
  eq(vudezor.ldfm(binary.cf32({1, 2, 3}), true), nil)
  eq(vudezor.ldum(binary.cf32({1, 2, 3}), true), nil)
  eq(vudezor.ldjm(binary.cf32({1}), true), nil)
  eq(vudezor.ldjm({}, true), nil)
  eq(vudezor.ldfm(model_f_bytes(), true) ~= nil, true, "model F")
  eq(vudezor.ldum(model_u_bytes(), true) ~= nil, true, "model U")
end

function T.model_j_compare()
  local m = vudezor.ldjm(model_j_bytes(), true)
  local r = vudezor.cmjd(m, {1, 2}, {1, 2})
  eq(#r, 3)
  -- equal inputs: d = 0, hidden tanh(0.1), outputs exp(k * tanh(0.1))
  local h = math.tanh(0.1)
  near(r[1], math.exp(h), 1e-3)
  near(r[3], math.exp(3 * h), 1e-3)
  local r2 = vudezor.cmjd(m, {}, {})  -- missing elements read as 0
  near(r2[2], r[2], 1e-6)
  raises("lirenta.NnetModelJ expected", vudezor.cmjd, vudezor.ldum(model_u_bytes(), true), {}, {})
  raises("table expected", vudezor.cmjd, m, nil, {})
end

function T.model_u_embeddings()
  local m = vudezor.ldum(model_u_bytes(), true)
  local e1 = vudezor.cmue(m, {0, 1, 2})
  local e2 = vudezor.cmue(m, {2.9, 1, 0})
  local d = vudezor.cmud(m, e1, e2)
  eq(#d, 3)
  local d2 = vudezor.cmud(m, e2, e1)
  for i = 1, 3 do eq(d[i], d2[i]) end
  local p = vudezor.prud(m, {0, 1, 2, 2, 1, 0})
  for i = 1, 3 do eq(p[i], d[i]) end
  same_list(vudezor.prud(m, {1.9, 2, 0, 1, 2, 0.7}), vudezor.prud(m, {1, 2, 0, 1, 2, 0}))
  -- indices outside the model give no result
  eq(vudezor.cmue(m, {0, 1, 3}), nil)
  eq(vudezor.cmue(m, {-1, 0, 0}), nil)
  eq(vudezor.prud(m, {0, 0, 0, 0, 0, 1e30}), nil)
  raises("lirenta.UnitEmbedding expected", vudezor.cmud, m, e1, m)
  raises("lirenta.NnetModelU expected", vudezor.cmue, e1, {0, 0, 0})
  raises("table expected", vudezor.prud, m)
end

function T.model_f_predict()
  local m = vudezor.ldfm(model_f_bytes(), true)
  local p = {freq_l = 200, freq_r = 300, dur_l = 0.2, dur_r = 0.3, voiced = 1}
  local mean, dev, fixed, aux = vudezor.prdf(m, p, {-0.1, 0, 0.1})
  eq(#mean, 3)
  eq(#dev, 3)
  eq(#fixed, 3)
  eq(#aux, 3)
  local a, b, c, d = vudezor.prdf(m, p, {})
  eq(#a + #b + #c + #d, 0)
  local q = vudezor.prdf(m, {voiced = true}, {0})
  eq(#q, 1)
  raises("lirenta.NnetModelF expected", vudezor.prdf, vudezor.ldjm(model_j_bytes(), true), p, {})
  raises("table expected", vudezor.prdf, m, p, 5)
end

-- ---- acoustic parameters ----

function T.acoustic_params()
  local params = {order_acparam = 2, thop_acparam = 0.01, ext_acparam = "ap",
                  entries = {"unit_a", "unit_b", "missing"}}
  local set = vudezor.ldmf(params, tmpdir)
  local r = vudezor.cmuw(set, {t_begin = 0, t_end = 0.05, idx = 0},
                              {t_begin = 0, t_end = 0.05, idx = 1})
  eq(#r, 3)
  eq(type(r.wcoef), "number")
  if not (r[1] < 1e9) then error("warp refused") end
  -- out of range: an index outside the set or naming a missing file
  local bad = vudezor.cmuw(set, {t_begin = 0, t_end = 0.05, idx = 0},
                                {t_begin = 0, t_end = 0.05, idx = 7})
  near(bad[1], 1e10, 1e4)
  bad = vudezor.cmuw(set, {t_begin = 0, t_end = 0.05, idx = 2},
                          {t_begin = 0, t_end = 0.05, idx = 0})
  near(bad[1], 1e10, 1e4)
  local empty = vudezor.ldmf({ext_acparam = "ap", entries = {}}, tmpdir)
  near(vudezor.cmuw(empty, {}, {})[1], 1e10, 1e4)
  raises("table expected", vudezor.ldmf, "x", tmpdir)
  raises("string expected", vudezor.ldmf, params, nil)
  raises("ext_acparam", vudezor.ldmf, {entries = {}}, tmpdir)
  raises("entries", vudezor.ldmf, {ext_acparam = "ap"}, tmpdir)
  raises("not a string", vudezor.ldmf, {ext_acparam = "ap", entries = {{}}}, tmpdir)
  raises("lirenta.AcousticParamSet expected", vudezor.cmuw, aksil(), {}, {})
end

-- ---- finalisers ----

function T.released_objects()
  local set = aksil()
  local gc = getmetatable(set).__gc
  gc(set)
  gc(set) -- a second run frees nothing
  raises("already released", set.list, set)
end

function T.garbage_collected()
  -- Each round leaves every kind of object to the collector; the leak
  -- checker of the test run sees anything it does not free.
  for i = 1, 50 do
    local m = vudezor.ldum(model_u_bytes(), true)
    local e = vudezor.cmue(m, {0, 1, 2})
    local j = vudezor.ldjm(model_j_bytes(), true)
    local f = vudezor.ldfm(model_f_bytes(), true)
    local s = vudezor.ldmf({order_acparam = 2, thop_acparam = 0.01, ext_acparam = "ap",
                            entries = {"unit_a"}}, tmpdir)
    local d = binary.rcxc(holder(), binary.ccxc(vudezor.crcc(holder(), rules)))
  end
  collectgarbage()
  collectgarbage()
end

-- ---- the interpreter itself ----

function T.sandbox()
  eq(load, nil)
  eq(loadfile, nil)
  eq(dofile, nil)
  eq(require, nil)
  eq(io, nil)
  eq(os, nil)
  eq(debug, nil)
  eq(package, nil)
  eq(type(string.format), "function")
  eq(type(utf8.char), "function")
  eq(type(table.concat), "function")
end

function T.random_from_engine()
  math.randomseed(7)
  local a = {math.random(), math.random(10), math.random(3, 4)}
  math.randomseed(7)
  local b = {math.random(), math.random(10), math.random(3, 4)}
  same_list(a, b)
  if not (a[1] >= 0 and a[1] < 1) then error("random() out of [0, 1)") end
  if not (a[2] >= 1 and a[2] <= 10) then error("random(10) out of range") end
  raises("interval is empty", math.random, 2, 1)
  raises("wrong number", math.random, 1, 2, 3)
end
