-- wrk script: POST GetAtividades on every request of every keep-alive connection.
-- The period comes from the environment (automation dates): FIRST_DAY, LAST_DAY.
local first = os.getenv("FIRST_DAY") or "46368"
local last = os.getenv("LAST_DAY") or first

wrk.method = "POST"
wrk.path = "/KPU51200.rdmGerenciaProcessoUnidade"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",' ..
  '{"$ref":{"$date":' .. first .. '}},{"$ref":{"$date":' .. last .. '}},' ..
  '{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"},{"$ref":"T"}]}'

local failures = 0

response = function(status, headers, body)
  if status ~= 200 or not body:find('"ok":true', 1, true) then
    failures = failures + 1
  end
end

done = function(summary, latency, requests)
  io.write(string.format("requests: %d, failed replies: %d, p50 %.2f ms, p99 %.2f ms\n",
    summary.requests, failures, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
