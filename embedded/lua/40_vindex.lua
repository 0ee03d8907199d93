-- Front-end script: the voice index (interim form). Binary: "L7L1", int32
-- file count, then the file names as zero-terminated strings. Text: lines
-- "file <name>"; an index without files answers code 1, an unknown keyword
-- code 2.

-- _f3: binary voice index.
function lirn:_f3(env, bytes)
  if binary.rstr(bytes, 0, 4) ~= "L7L1" then return nil end
  local n = binary.ri32(bytes, 4) or 0
  local files, pos = {}, 8
  for i = 1, n do
    local name = binary.rstr(bytes, pos)
    files[i] = name
    pos = pos + #name + 1
  end
  return {files = files}
end

-- _f4: text voice index.
function lirn:_f4(env, folder, text)
  local files = {}
  for line in string.gmatch(text, "[^\r\n]+") do
    local key, value = string.match(line, "^(%S+)%s+(%S+)$")
    if key ~= "file" then return nil, 2 end
    files[#files + 1] = value
  end
  if #files == 0 then return nil, 1 end
  return {files = files, folder = folder}, 0
end

-- _f5: a text index must not list a file twice.
function lirn:_f5(index)
  local seen = {}
  for _, f in ipairs(index.files) do
    if seen[f] then error("file listed twice: " .. f) end
    seen[f] = true
  end
end

-- _f6: an index needs at least one voice data file.
function lirn:_f6(index)
  if #index.files == 0 then error("no voice data file") end
  index.ready = true
end

function lirn:_f7(db)
  return db.files
end

