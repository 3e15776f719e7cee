-- wrk script of bench/scale_out.sh: POST GetAtividades on every request and
-- count the failed replies. Each wrk thread runs its own Lua state, so the
-- counts live in each thread's globals and done() adds them up through the
-- thread handles that setup() kept.
-- The request (GetAtividades, FIRST_DAY to LAST_DAY) is getatividades.lua's,
-- beside this file; LABEL names the run in the printed line.
dofile((debug.getinfo(1, "S").source:match("^@(.*/)") or "") .. "getatividades.lua")

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

-- Per thread: replies that were not HTTP 200, and 200 replies that were not
-- {"ok":true,...} (a JSON-RPC error or an ok:false envelope).
non_200 = 0
not_ok = 0
-- Which statuses, and when the first and the last came (seconds since the
-- epoch), to tell which fault caused them.
statuses = ""
first_failure = 0
last_failure = 0
local seen = {}

function response(status, headers, body)
  if status ~= 200 then
    non_200 = non_200 + 1
    seen[status] = (seen[status] or 0) + 1
    local parts = {}
    for code, count in pairs(seen) do
      table.insert(parts, code .. "x" .. count)
    end
    statuses = table.concat(parts, ",")
    last_failure = os.time()
    if first_failure == 0 then
      first_failure = last_failure
    end
  elseif not body:find('"ok":true', 1, true) then
    not_ok = not_ok + 1
  end
end

function done(summary, latency, requests)
  local bad_status, bad_reply = 0, 0
  local codes, first, last = {}, 0, 0
  for _, thread in ipairs(threads) do
    bad_status = bad_status + thread:get("non_200")
    bad_reply = bad_reply + thread:get("not_ok")
    local text = thread:get("statuses")
    if text ~= "" then
      table.insert(codes, text)
    end
    local f, l = thread:get("first_failure"), thread:get("last_failure")
    if f > 0 and (first == 0 or f < first) then
      first = f
    end
    if l > last then
      last = l
    end
  end
  local e = summary.errors
  local seconds = summary.duration / 1e6
  io.write(string.format(
    "RESULT %s requests=%d rps=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.0f bytes=%d non_200=%d not_ok=%d " ..
    "socket_connect=%d socket_read=%d socket_write=%d socket_timeout=%d statuses=%s failures_from=%d failures_to=%d\n",
    os.getenv("LABEL") or "-", summary.requests, summary.requests / seconds,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000, summary.bytes,
    bad_status, bad_reply, e.connect, e.read, e.write, e.timeout,
    #codes > 0 and table.concat(codes, ";") or "-", first, last))
end
