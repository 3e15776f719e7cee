-- The hosts' role on the general database: it reads the pickers' two tables
-- (OPERADOR, GRUPOPER) and nothing else, and cannot write even them. Run as
-- the database's owner, connected to the general database:
--   psql -d geral -v role=hostapp_leitura -v limit=500 -f hostapp-leitura.sql
-- then give it a password with \password hostapp_leitura (never in this file).
\set ON_ERROR_STOP on
CREATE ROLE :"role" LOGIN CONNECTION LIMIT :limit;
ALTER ROLE :"role" SET default_transaction_read_only = on;
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database()) \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), :'role') \gexec
GRANT USAGE ON SCHEMA public TO :"role";
GRANT SELECT ON OPERADOR, GRUPOPER TO :"role";
